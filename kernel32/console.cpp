// A stand-in for the Kernel32 console and memory functions on Linux, loaded
// by name like the real library. The console is the controlling terminal; it
// reads in line-input mode as a Windows console does.
#include <fcntl.h>
#include <poll.h>
#include <termios.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstring>

#include "kernel32.h"

#define EXPORT extern "C" __attribute__((visibility("default")))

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

// Whether a read of the terminal that returned 0 bytes means "nothing yet":
// out of line mode a terminal has no end of input, and with VMIN 0 a read
// returns when nothing was typed (within VTIME). Then it waits for input;
// false at a hang-up, or in line mode, where 0 bytes is the end of input.
bool WaitedForInput() {
  termios mode{};
  if (tcgetattr(console.terminal, &mode) != 0 || (mode.c_lflag & ICANON) != 0) return false;
  pollfd typed{console.terminal, POLLIN, 0};
  while (poll(&typed, 1, -1) < 0) {
    if (errno != EINTR) return false;
  }
  return (typed.revents & (POLLHUP | POLLERR | POLLNVAL)) == 0;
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
    if (got == 0 && WaitedForInput()) continue;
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

BOOL Allocate() {
  if (console.terminal >= 0) return FailWithErrno(EEXIST);
  const int terminal = open("/dev/tty", O_RDWR | O_NOCTTY | O_CLOEXEC);
  if (terminal < 0) return FailWithErrno(errno);
  Reset(terminal);
  return 1;
}

BOOL Free() {
  if (console.terminal < 0) return FailWithErrno(EBADF);
  close(console.terminal);
  Reset(-1);
  return 1;
}

HANDLE StdHandle(DWORD which) {
  if (console.terminal < 0) return kInvalidHandle;
  if (which == kStdInputHandle) return kInputHandle;
  if (which == kStdOutputHandle || which == kStdErrorHandle) return kOutputHandle;
  errno = EINVAL;
  return kInvalidHandle;
}

BOOL Write(HANDLE handle, const void* buffer, DWORD length, DWORD* written) {
  if (written != nullptr) *written = 0;
  if (handle != kOutputHandle || console.terminal < 0) return FailWithErrno(EBADF);
  const char* bytes = static_cast<const char*>(buffer);
  DWORD done = 0;
  while (done < length) {
    const ssize_t count = write(console.terminal, bytes + done, length - done);
    if (count < 0 && errno == EINTR) continue;
    if (count <= 0) return FailWithErrno(count < 0 ? errno : EIO);
    done += static_cast<DWORD>(count);
    if (written != nullptr) *written = done;
  }
  return 1;
}

BOOL Read(HANDLE handle, void* buffer, DWORD length, DWORD* read) {
  if (read != nullptr) *read = 0;
  if (handle != kInputHandle || console.terminal < 0) return FailWithErrno(EBADF);
  if (console.next == console.end) {
    if (const int error = ReadLine()) return FailWithErrno(error);
  }
  const std::size_t count = std::min<std::size_t>(length, console.end - console.next);
  std::memcpy(buffer, console.line + console.next, count);
  console.next += count;
  if (read != nullptr) *read = static_cast<DWORD>(count);
  return 1;
}

}  // namespace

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
