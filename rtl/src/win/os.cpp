// Win32 back end: the process's standard handles, GetLastError codes.
#include "../os.h"

#include <windows.h>

#include <array>
#include <string_view>

namespace rtl::os {
namespace {

// NOLINTNEXTLINE(performance-no-int-to-ptr): handles travel as integers above the seam
HANDLE AsWin32(Handle handle) { return reinterpret_cast<HANDLE>(handle); }

StdChannel OpenStandard(DWORD which) {
  const HANDLE handle = GetStdHandle(which);
  const auto ours = reinterpret_cast<Handle>(handle);
  if (handle == nullptr || handle == INVALID_HANDLE_VALUE) return {ours, false, ERROR_INVALID_HANDLE};
  const DWORD type = GetFileType(handle);
  if (type == FILE_TYPE_UNKNOWN && GetLastError() != NO_ERROR) return {ours, false, static_cast<int>(GetLastError())};
  return {ours, type == FILE_TYPE_CHAR, 0};
}

}  // namespace

StdChannel OpenStdInput() { return OpenStandard(STD_INPUT_HANDLE); }
StdChannel OpenStdOutput() { return OpenStandard(STD_OUTPUT_HANDLE); }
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

int Read(Handle handle, char* buffer, std::size_t size, std::size_t& got) {
  DWORD count = 0;
  got = 0;
  if (ReadFile(AsWin32(handle), buffer, static_cast<DWORD>(size), &count, nullptr) == 0) {
    const DWORD error = GetLastError();
    // The writer of a pipe has closed its end: that is the end of input.
    return error == ERROR_BROKEN_PIPE ? 0 : static_cast<int>(error);
  }
  got = count;
  return 0;
}

int Close(Handle handle) { return CloseHandle(AsWin32(handle)) != 0 ? 0 : static_cast<int>(GetLastError()); }

const char* KnownErrorText(int code) {
  switch (code) {
    case ERROR_DISK_FULL:
    case ERROR_HANDLE_DISK_FULL: return "Disk full";
    case ERROR_BROKEN_PIPE:
    case ERROR_NO_DATA: return "Broken pipe";
    case ERROR_INVALID_HANDLE: return "Invalid handle";
    case ERROR_ACCESS_DENIED: return "Access denied";
    case ERROR_DIRECTORY: return "Is a directory";
    case ERROR_WRITE_FAULT: return "Write fault";
    case ERROR_READ_FAULT: return "Read fault";
    default: return nullptr;
  }
}

Module ModuleAt(const void* address) {
  HMODULE module = nullptr;
  if (GetModuleHandleExA(GET_MODULE_HANDLE_EX_FLAG_FROM_ADDRESS | GET_MODULE_HANDLE_EX_FLAG_UNCHANGED_REFCOUNT,
                         static_cast<LPCSTR>(address), &module) == 0) {
    return {};
  }
  std::array<char, MAX_PATH + 1> path{};
  const DWORD length = GetModuleFileNameA(module, path.data(), MAX_PATH);
  const std::string_view full(path.data(), length);
  return {std::string(full.substr(full.find_last_of("\\/") + 1)), reinterpret_cast<std::uintptr_t>(module)};
}

void Initialise() {}

}  // namespace rtl::os
