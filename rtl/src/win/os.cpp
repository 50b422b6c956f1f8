// Win32 back end: the process's standard handles, GetLastError codes.
#include "../os.h"

#include <windows.h>
#include <winternl.h>

#include <array>
#include <string_view>

namespace rtl::os {
namespace {

// NOLINTNEXTLINE(performance-no-int-to-ptr): handles travel as integers above the seam
HANDLE AsWin32(Handle handle) { return reinterpret_cast<HANDLE>(handle); }

Device DeviceOf(HANDLE handle, DWORD type) {
  DWORD mode = 0;
  switch (type) {
    case FILE_TYPE_DISK: return Device::kSeekable;
    case FILE_TYPE_PIPE: return Device::kPipe;
    case FILE_TYPE_CHAR: return GetConsoleMode(handle, &mode) != 0 ? Device::kTerminal : Device::kOther;
    default: return Device::kOther;
  }
}

StdChannel OpenStandard(DWORD which) {
  const HANDLE handle = GetStdHandle(which);
  const auto ours = reinterpret_cast<Handle>(handle);
  if (handle == nullptr || handle == INVALID_HANDLE_VALUE) return {ours, Device::kOther, false, ERROR_INVALID_HANDLE};
  const DWORD type = GetFileType(handle);
  if (type == FILE_TYPE_UNKNOWN && GetLastError() != NO_ERROR) {
    return {ours, Device::kOther, false, static_cast<int>(GetLastError())};
  }
  return {ours, DeviceOf(handle, type), type == FILE_TYPE_CHAR, 0};
}

// A file or pipe handle opened without the right to write to it. Consoles
// are left alone: not every Windows version can tell their rights.
bool CannotWrite(const StdChannel& channel) {
  if (channel.device != Device::kSeekable && channel.device != Device::kPipe) return false;
  PUBLIC_OBJECT_BASIC_INFORMATION info{};
  if (!NT_SUCCESS(NtQueryObject(AsWin32(channel.handle), ObjectBasicInformation, &info, sizeof info, nullptr))) {
    return false;
  }
  return (info.GrantedAccess & (FILE_WRITE_DATA | FILE_APPEND_DATA)) == 0;
}

// Reads what is there, up to `size` bytes; 0 bytes at end of input.
int ReadSome(HANDLE handle, char* buffer, std::size_t size, std::size_t& got) {
  DWORD count = 0;
  got = 0;
  if (ReadFile(handle, buffer, static_cast<DWORD>(size), &count, nullptr) == 0) {
    const DWORD error = GetLastError();
    // A message-mode pipe: the read took part of a message and the rest of
    // it stays for the next read.
    if (error == ERROR_MORE_DATA) {
      got = count;
      return 0;
    }
    // The writer of a pipe has closed its end: that is the end of input.
    if (error == ERROR_BROKEN_PIPE) return 0;
    // A pipe set not to wait (PIPE_NOWAIT) with nothing in it yet.
    if (error == ERROR_NO_DATA) return WSAEWOULDBLOCK;
    return static_cast<int>(error);
  }
  got = count;
  return 0;
}

// A file: read a block, then move back to just after the line.
int ReadFromFile(HANDLE handle, char* buffer, std::size_t size, std::size_t& got) {
  std::size_t count = 0;
  if (const int error = ReadSome(handle, buffer, size, count)) return error;
  got = LinePart(buffer, count);
  LARGE_INTEGER back{};
  back.QuadPart = -static_cast<LONGLONG>(count - got);
  if (back.QuadPart != 0 && SetFilePointerEx(handle, back, nullptr, FILE_CURRENT) == 0) {
    return static_cast<int>(GetLastError());
  }
  return 0;
}

// A pipe: a pipe can only be waited on by reading it, so one byte is read;
// then a look at what else it holds tells how much more belongs to the line,
// and exactly that is read. Where the pipe cannot be looked into, the one
// byte is all. Another reader of the pipe may take what was seen before it
// is read: when the writer has closed too, that is the end of input.
int ReadFromPipe(HANDLE handle, char* buffer, std::size_t size, std::size_t& got) {
  if (const int error = ReadSome(handle, buffer, 1, got)) return error;
  if (got == 0 || buffer[0] == '\n') return 0;
  DWORD seen = 0;
  if (PeekNamedPipe(handle, buffer + 1, static_cast<DWORD>(size - 1), &seen, nullptr, nullptr) == 0) return 0;
  const std::size_t wanted = LinePart(buffer + 1, seen);
  std::size_t taken = 0;
  while (taken < wanted) {
    std::size_t count = 0;
    if (const int error = ReadSome(handle, buffer + 1 + taken, wanted - taken, count)) return error;
    if (count == 0) break;
    taken += count;
  }
  got = 1 + taken;
  return 0;
}

// A console with line input on hands over one line per read (a very large
// request can fail there); with it off, a read takes whatever was typed
// ahead, so it goes one byte at a time. The mode is asked each time: it is
// the console's, and another process may change it.
int ReadFromConsole(HANDLE handle, char* buffer, std::size_t size, std::size_t& got) {
  constexpr std::size_t kConsoleRead = 4096;
  DWORD mode = 0;
  std::size_t wanted = 1;
  if (GetConsoleMode(handle, &mode) != 0 && (mode & ENABLE_LINE_INPUT) != 0) {
    wanted = size < kConsoleRead ? size : kConsoleRead;
  }
  return ReadSome(handle, buffer, wanted, got);
}

}  // namespace

StdChannel OpenStdInput() { return OpenStandard(STD_INPUT_HANDLE); }

StdChannel OpenStdOutput() {
  StdChannel channel = OpenStandard(STD_OUTPUT_HANDLE);
  if (channel.error == 0 && CannotWrite(channel)) channel.error = ERROR_ACCESS_DENIED;
  return channel;
}

Handle RawStdOutput() { return reinterpret_cast<Handle>(GetStdHandle(STD_OUTPUT_HANDLE)); }

int WriteAll(Handle handle, const char* data, std::size_t size) {
  while (size > 0) {
    const DWORD chunk = size > 0x10000000 ? 0x10000000 : static_cast<DWORD>(size);
    DWORD written = 0;
    if (WriteFile(AsWin32(handle), data, chunk, &written, nullptr) == 0) return static_cast<int>(GetLastError());
    if (written == 0) return ERROR_WRITE_FAULT;
    data += written;
    size -= written;
  }
  return 0;
}

int ReadUpToLineEnd(const StdChannel& channel, char* buffer, std::size_t size, std::size_t& got) {
  const HANDLE handle = AsWin32(channel.handle);
  got = 0;
  switch (channel.device) {
    case Device::kSeekable: return ReadFromFile(handle, buffer, size, got);
    case Device::kPipe: return ReadFromPipe(handle, buffer, size, got);
    case Device::kTerminal: return ReadFromConsole(handle, buffer, size, got);
    case Device::kSocket:
    case Device::kOther: return ReadSome(handle, buffer, 1, got);
  }
  return ERROR_INVALID_FUNCTION;
}

int Close(Handle handle) { return CloseHandle(AsWin32(handle)) != 0 ? 0 : static_cast<int>(GetLastError()); }

Module ModuleAt(const void* address) {
  HMODULE module = nullptr;
  if (GetModuleHandleExA(GET_MODULE_HANDLE_EX_FLAG_FROM_ADDRESS | GET_MODULE_HANDLE_EX_FLAG_UNCHANGED_REFCOUNT,
                         static_cast<LPCSTR>(address), &module) == 0) {
    return {};
  }
  std::array<char, MAX_PATH + 1> path{};
  const DWORD length = GetModuleFileNameA(module, path.data(), MAX_PATH);
  const std::string_view full(path.data(), length);
  Module found;
  found.fileName = FixedText<256>(FileNameOf(full, "\\/"));
  found.base = reinterpret_cast<std::uintptr_t>(module);
  return found;
}

void Initialise() {}

}  // namespace rtl::os
