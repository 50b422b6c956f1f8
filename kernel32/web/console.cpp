// The console library in the browser: the console is a window on the page
// with a terminal of its own, opened by AllocConsole and closed by
// FreeConsole. It reads in line-input mode as a Windows console does: the
// page echoes and edits the line, and Enter hands it over ending in CR LF.
#include <emscripten.h>

#include <algorithm>
#include <cerrno>
#include <cstring>

#include "kernel32.h"
#include "kernel32_exports.h"

using kernel32::BOOL;
using kernel32::DWORD;
using kernel32::HANDLE;
using kernel32::SIZE_T;

namespace {

constexpr DWORD kStdInputHandle = static_cast<DWORD>(-10);
constexpr DWORD kStdOutputHandle = static_cast<DWORD>(-11);
constexpr DWORD kStdErrorHandle = static_cast<DWORD>(-12);

// Handles are tokens: only these two reach the console.
char inputToken;
char outputToken;
HANDLE const kInputHandle = &inputToken;
HANDLE const kOutputHandle = &outputToken;
// NOLINTNEXTLINE(performance-no-int-to-ptr): the value Windows gives an invalid handle
HANDLE const kInvalidHandle = reinterpret_cast<HANDLE>(-1);

constexpr std::size_t kLineCapacity = 4096;

struct Console {
  bool open = false;
  // The line the user ended, CR LF included, handed out from `next` on.
  char line[kLineCapacity + 2] = {};
  std::size_t next = 0;
  std::size_t end = 0;
};

Console console;

// The page's side: a window titled with the program's name, its terminal,
// and the line discipline that the reads wait on.
EM_JS(void, OpenWindow, (), { Module.consoleHost.open(); });
EM_JS(void, CloseWindow, (), { Module.consoleHost.close(); });
EM_JS(void, WindowWrite, (const void* data, DWORD size),
      { Module.consoleHost.write(HEAPU8.slice(data, data + size)); });
// Waits for Enter: the line, ending in CR LF, cut at `size` bytes.
EM_ASYNC_JS(DWORD, WindowReadLine, (char* buffer, DWORD size), {
  const line = await Module.consoleHost.readLine(size);
  HEAPU8.set(line, buffer);
  return line.length;
});

// Sets errno, where the caller finds the error as GetLastError would give it,
// and returns FALSE.
BOOL FailWithErrno(int error) {
  errno = error;
  return 0;
}

BOOL Allocate() {
  if (console.open) return FailWithErrno(EEXIST);
  OpenWindow();
  console = Console{.open = true};
  return 1;
}

BOOL Free() {
  if (!console.open) return FailWithErrno(EBADF);
  CloseWindow();
  console = Console{};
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
  WindowWrite(buffer, length);
  if (written != nullptr) *written = length;
  return 1;
}

BOOL Read(HANDLE handle, void* buffer, DWORD length, DWORD* read) {
  if (read != nullptr) *read = 0;
  if (handle != kInputHandle || !console.open) return FailWithErrno(EBADF);
  if (console.next == console.end) {
    console.next = 0;
    console.end = WindowReadLine(console.line, sizeof console.line);
  }
  const std::size_t count = std::min<std::size_t>(length, console.end - console.next);
  std::memcpy(buffer, console.line + console.next, count);
  console.next += count;
  if (read != nullptr) *read = static_cast<DWORD>(count);
  return 1;
}

BOOL WINAPI AllocConsole() { return Allocate(); }

BOOL WINAPI FreeConsole() { return Free(); }

HANDLE WINAPI GetStdHandle(DWORD which) { return StdHandle(which); }

BOOL WINAPI WriteConsoleA(HANDLE handle, const void* buffer, DWORD length, DWORD* written, void* /*reserved*/) {
  return Write(handle, buffer, length, written);
}

BOOL WINAPI ReadConsoleA(HANDLE handle, void* buffer, DWORD length, DWORD* read, void* /*reserved*/) {
  return Read(handle, buffer, length, read);
}

void WINAPI RtlMoveMemory(void* destination, const void* source, SIZE_T length) {
  std::memmove(destination, source, length);
}

// Each function under its exported name, as the caller will cast it back.
template <typename Function>
void (*Exported(Function* function))() {
  return reinterpret_cast<void (*)()>(function);
}

const kernel32::ExportedFunction kFunctions[] = {
    {"AllocConsole", Exported(AllocConsole)}, {"FreeConsole", Exported(FreeConsole)},
    {"GetStdHandle", Exported(GetStdHandle)}, {"WriteConsoleA", Exported(WriteConsoleA)},
    {"ReadConsoleA", Exported(ReadConsoleA)}, {"RtlMoveMemory", Exported(RtlMoveMemory)},
};

}  // namespace

const kernel32::ExportTable kernel32::kExports = {kFunctions, sizeof kFunctions / sizeof kFunctions[0]};
