// What the run-time library needs from the operating system. One back end
// per platform implements it: src/unix/os.cpp and src/win/os.cpp, each with
// its table of the system's error codes and their texts, error_texts.h.
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstring>
#include <string_view>

#include "rtl.h"

namespace rtl::os {

// A file descriptor or a Win32 handle, whichever the platform uses.
using Handle = std::intptr_t;

// What a standard channel is connected to decides how a line is taken from
// it without reading past the line's end.
enum class Device {
  kTerminal,  // a terminal or console: in line mode it hands over one line
              // per read, out of it one byte at a time is taken
  kSeekable,  // a file: read ahead in blocks, then move back to the line's end
  kPipe,      // a pipe: look ahead without consuming, then read just the line
  kSocket,    // a stream socket: likewise, by peeking
  kOther,     // nothing to look ahead with: one byte at a time
};

struct StdChannel {
  Handle handle = 0;
  Device device = Device::kOther;
  bool isCharDevice = false;  // output to it goes out at each line end
  int error = 0;              // non-zero when the channel is not usable
};

// Standard input as it is; standard output only when it can be written to.
StdChannel OpenStdInput();
StdChannel OpenStdOutput();

// The standard output handle as it is, for the report of an unhandled error.
Handle RawStdOutput();

// Each returns 0 or the system's error code.
int WriteAll(Handle handle, const char* data, std::size_t size);
// Reads from the channel up to and including the next line feed, if one comes
// within `size` bytes, and consumes nothing after it: what follows the line
// stays for whoever reads the channel next. got 0: end of input.
int ReadUpToLineEnd(const StdChannel& channel, char* buffer, std::size_t size, std::size_t& got);
int Close(Handle handle);

// For the back ends: how much of what was looked at belongs to the line, up
// to and including its line feed, or all of it when none came.
inline std::size_t LinePart(const char* buffer, std::size_t size) {
  const void* lineFeed = std::memchr(buffer, '\n', size);
  return lineFeed == nullptr ? size : static_cast<std::size_t>(static_cast<const char*>(lineFeed) - buffer) + 1;
}

// A path's last part, without its folder: the text after the last of the
// separators, or all of it.
inline std::string_view FileNameOf(std::string_view path, std::string_view separators) {
  const std::size_t folderEnd = path.find_last_of(separators);
  if (folderEnd != std::string_view::npos) path.remove_prefix(folderEnd + 1);
  return path;
}

// The module that holds an address: its file name, without its folder, and
// where it is loaded. Found without the heap, which may be exhausted.
struct Module {
  FixedText<256> fileName;
  std::uintptr_t base = 0;
};
Module ModuleAt(const void* address);

// Process-wide settings the channels rely on.
void Initialise();

}  // namespace rtl::os
