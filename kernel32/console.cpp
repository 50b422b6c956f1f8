// A stand-in for the Kernel32 console and memory functions on Linux, loaded
// by name like the real library. The console is the controlling terminal; it
// reads in line-input mode as a Windows console does.
#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstring>

#include "modrtl_system.h"

#define EXPORT extern "C" __attribute__((visibility("default")))

using modrtl::Bool;
using modrtl::Dword;
using modrtl::Handle;
using modrtl::SizeT;

namespace {

constexpr Dword kStdInputHandle = static_cast<Dword>(-10);
constexpr Dword kStdOutputHandle = static_cast<Dword>(-11);
constexpr Dword kStdErrorHandle = static_cast<Dword>(-12);

// Handles are tokens, not descriptors: only these two reach the console.
char inputToken;
char outputToken;
Handle const kInputHandle = &inputToken;
Handle const kOutputHandle = &outputToken;
// NOLINTNEXTLINE(performance-no-int-to-ptr): the value Windows gives an invalid handle
Handle const kInvalidHandle = reinterpret_cast<Handle>(-1);

constexpr std::size_t kLineCapacity = 4096;

struct Console {
  int terminal = -1;
  // The line the user ended, its end as CR LF, handed out from `next` on.
  char line[kLineCapacity + 2] = {};
  std::size_t next = 0;
  std::size_t end = 0;
  bool lineEndedWithCr = false;  // an LF right after is the same Enter
};

Console console;

// Starts the console afresh on a terminal, or with none (-1).
void Reset(int terminal) {
  console.terminal = terminal;
  console.next = console.end = 0;
  console.lineEndedWithCr = false;
}

Bool Fail(int error) {
  errno = error;
  return 0;
}

// The test build writes one line per call to standard error.
template <typename... Values>
void Record(const char* format, Values... values) {
  if constexpr (RECORD_CALLS) dprintf(STDERR_FILENO, format, values...);
}

// Reads until the user ends a line (CR or LF) and makes its end CR LF, one
// byte at a time so that nothing typed after it is taken. 0, or the error:
// EIO when input ended before anything came.
int ReadLine() {
  console.next = console.end = 0;
  while (console.end < kLineCapacity) {
    char c = 0;
    const ssize_t got = read(console.terminal, &c, 1);
    if (got < 0 && errno == EINTR) continue;
    if (got < 0) return console.end > 0 ? 0 : errno;
    if (got == 0) return console.end > 0 ? 0 : EIO;
    if (console.end == 0 && console.lineEndedWithCr) {
      console.lineEndedWithCr = false;
      if (c == '\n') continue;  // the second half of a CR LF Enter
    }
    if (c == '\r' || c == '\n') {
      console.lineEndedWithCr = c == '\r';
      console.line[console.end++] = '\r';
      console.line[console.end++] = '\n';
      return 0;
    }
    console.line[console.end++] = c;
  }
  return 0;
}

Bool Allocate() {
  if (console.terminal >= 0) return Fail(EEXIST);
  const int terminal = open("/dev/tty", O_RDWR | O_NOCTTY | O_CLOEXEC);
  if (terminal < 0) return Fail(errno);
  Reset(terminal);
  return 1;
}

Bool Free() {
  if (console.terminal < 0) return Fail(EBADF);
  close(console.terminal);
  Reset(-1);
  return 1;
}

Handle StdHandle(Dword which) {
  if (console.terminal < 0) return kInvalidHandle;
  if (which == kStdInputHandle) return kInputHandle;
  if (which == kStdOutputHandle || which == kStdErrorHandle) return kOutputHandle;
  errno = EINVAL;
  return kInvalidHandle;
}

Bool Write(Handle handle, const void* buffer, Dword length, Dword* written) {
  if (written != nullptr) *written = 0;
  if (handle != kOutputHandle || console.terminal < 0) return Fail(EBADF);
  const char* bytes = static_cast<const char*>(buffer);
  Dword done = 0;
  while (done < length) {
    const ssize_t count = write(console.terminal, bytes + done, length - done);
    if (count < 0 && errno == EINTR) continue;
    if (count <= 0) return Fail(count < 0 ? errno : EIO);
    done += static_cast<Dword>(count);
    if (written != nullptr) *written = done;
  }
  return 1;
}

Bool Read(Handle handle, void* buffer, Dword length, Dword* read) {
  if (read != nullptr) *read = 0;
  if (handle != kInputHandle || console.terminal < 0) return Fail(EBADF);
  if (console.next == console.end) {
    if (const int error = ReadLine()) return Fail(error);
  }
  const std::size_t count = std::min<std::size_t>(length, console.end - console.next);
  std::memcpy(buffer, console.line + console.next, count);
  console.next += count;
  if (read != nullptr) *read = static_cast<Dword>(count);
  return 1;
}

}  // namespace

EXPORT Bool AllocConsole() {
  const Bool result = Allocate();
  Record("AllocConsole -> %d\n", result);
  return result;
}

EXPORT Bool FreeConsole() {
  const Bool result = Free();
  Record("FreeConsole -> %d\n", result);
  return result;
}

EXPORT Handle GetStdHandle(Dword which) {
  Record("GetStdHandle %d\n", static_cast<int>(which));
  return StdHandle(which);
}

EXPORT Bool WriteConsoleA(Handle handle, const void* buffer, Dword length, Dword* written, void* /*reserved*/) {
  const Bool result = Write(handle, buffer, length, written);
  Record("WriteConsoleA %u -> %d\n", static_cast<unsigned>(length), result);
  return result;
}

EXPORT Bool ReadConsoleA(Handle handle, void* buffer, Dword length, Dword* read, void* /*reserved*/) {
  const Bool result = Read(handle, buffer, length, read);
  Record("ReadConsoleA %u -> %d, %u read\n", static_cast<unsigned>(length), result,
         read != nullptr ? static_cast<unsigned>(*read) : 0U);
  return result;
}

EXPORT void RtlMoveMemory(void* destination, const void* source, SizeT length) {
  std::memmove(destination, source, length);
  Record("RtlMoveMemory %zu\n", length);
}
