// A stand-in for the Kernel32 console and memory functions where there is no
// Kernel32, bound by name like the real library. The console reads in
// line-input mode as a Windows console does: a read waits for a whole line
// and hands it out a piece at a time. Where the console lives is the back
// end's (console.h).
#include "console.h"

#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstring>

#include "kernel32.h"

using kernel32::BOOL;
using kernel32::DWORD;
using kernel32::HANDLE;
using kernel32::SIZE_T;

namespace {

constexpr DWORD kStdInputHandle = static_cast<DWORD>(-10);
constexpr DWORD kStdOutputHandle = static_cast<DWORD>(-11);
constexpr DWORD kStdErrorHandle = static_cast<DWORD>(-12);

// Handles are tokens, not descriptors: only these two reach the console.
char inputToken;
char outputToken;
HANDLE const kInputHandle = &inputToken;
HANDLE const kOutputHandle = &outputToken;
// NOLINTNEXTLINE(performance-no-int-to-ptr): the value Windows gives an invalid handle
HANDLE const kInvalidHandle = reinterpret_cast<HANDLE>(-1);

constexpr std::size_t kLineCapacity = 4096;

struct Console {
  bool open = false;
  // The line the user ended, its end as CR LF, handed out from `next` on.
  char line[kLineCapacity + 2] = {};
  std::size_t next = 0;
  std::size_t end = 0;
};

Console console;

// Sets errno, where the caller finds the error as GetLastError would give it,
// and returns FALSE.
BOOL FailWithErrno(int error) {
  errno = error;
  return 0;
}

// The test build writes one line per call to standard error.
template <typename... Values>
void Record(const char* format, Values... values) {
  if constexpr (RECORD_CALLS) dprintf(STDERR_FILENO, format, values...);
}

// A console that was just opened or closed holds no line.
void StartAfresh(bool open) {
  console.open = open;
  console.next = console.end = 0;
}

BOOL Allocate() {
  if (console.open) return FailWithErrno(EEXIST);
  if (const int error = kernel32::device::Open()) return FailWithErrno(error);
  StartAfresh(true);
  return 1;
}

BOOL Free() {
  if (!console.open) return FailWithErrno(EBADF);
  kernel32::device::Close();
  StartAfresh(false);
  return 1;
}

HANDLE StdHandle(DWORD which) {
  if (!console.open) return kInvalidHandle;
  if (which == kStdInputHandle) return kInputHandle;
  if (which == kStdOutputHandle || which == kStdErrorHandle) return kOutputHandle;
  errno = EINVAL;
  return kInvalidHandle;
}

BOOL Write(HANDLE handle, const void* buffer, DWORD length, DWORD* written) {
  if (written != nullptr) *written = 0;
  if (handle != kOutputHandle || !console.open) return FailWithErrno(EBADF);
  std::size_t done = 0;
  const int error = kernel32::device::Write(static_cast<const char*>(buffer), length, done);
  if (written != nullptr) *written = static_cast<DWORD>(done);
  return error != 0 ? FailWithErrno(error) : 1;
}

BOOL Read(HANDLE handle, void* buffer, DWORD length, DWORD* read) {
  if (read != nullptr) *read = 0;
  if (handle != kInputHandle || !console.open) return FailWithErrno(EBADF);
  if (console.next == console.end) {
    console.next = console.end = 0;
    if (const int error = kernel32::device::ReadLine(console.line, sizeof console.line, console.end)) {
      return FailWithErrno(error);
    }
  }
  const std::size_t count = std::min<std::size_t>(length, console.end - console.next);
  std::memcpy(buffer, console.line + console.next, count);
  console.next += count;
  if (read != nullptr) *read = static_cast<DWORD>(count);
  return 1;
}

}  // namespace

#define EXPORT extern "C" __attribute__((visibility("default")))

EXPORT BOOL WINAPI AllocConsole() {
  const BOOL result = Allocate();
  Record("AllocConsole -> %d\n", result);
  return result;
}

EXPORT BOOL WINAPI FreeConsole() {
  const BOOL result = Free();
  Record("FreeConsole -> %d\n", result);
  return result;
}

EXPORT HANDLE WINAPI GetStdHandle(DWORD which) {
  Record("GetStdHandle %d\n", static_cast<int>(which));
  return StdHandle(which);
}

EXPORT BOOL WINAPI WriteConsoleA(HANDLE handle, const void* buffer, DWORD length, DWORD* written, void* /*reserved*/) {
  const BOOL result = Write(handle, buffer, length, written);
  Record("WriteConsoleA %u -> %d\n", static_cast<unsigned>(length), result);
  return result;
}

EXPORT BOOL WINAPI ReadConsoleA(HANDLE handle, void* buffer, DWORD length, DWORD* read, void* /*reserved*/) {
  const BOOL result = Read(handle, buffer, length, read);
  Record("ReadConsoleA %u -> %d, %u read\n", static_cast<unsigned>(length), result,
         read != nullptr ? static_cast<unsigned>(*read) : 0U);
  return result;
}

EXPORT void WINAPI RtlMoveMemory(void* destination, const void* source, SIZE_T length) {
  std::memmove(destination, source, length);
  Record("RtlMoveMemory %zu\n", length);
}
