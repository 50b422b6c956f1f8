// What the run-time library needs from the operating system. One back end
// per platform implements it: src/unix/os.cpp and src/win/os.cpp.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>

namespace rtl::os {

// A file descriptor or a Win32 handle, whichever the platform uses.
using Handle = std::intptr_t;

struct StdChannel {
  Handle handle = 0;
  bool isCharDevice = false;  // a console or terminal: lines go out at once
  int error = 0;              // non-zero when the channel is not usable
};

StdChannel OpenStdInput();
StdChannel OpenStdOutput();

// The standard output handle as it is, for the report of an unhandled error.
Handle RawStdOutput();

// Each returns 0 or the system's error code.
int WriteAll(Handle handle, const char* data, std::size_t size);
int Read(Handle handle, char* buffer, std::size_t size, std::size_t& got);  // got 0: end of input
int Close(Handle handle);

// Our own short text for an error code the library expects, or nullptr.
const char* KnownErrorText(int code);

struct Module {
  std::string fileName;  // without its folder
  std::uintptr_t base = 0;
};
Module ModuleAt(const void* address);

// Process-wide settings the channels rely on.
void Initialise();

}  // namespace rtl::os
