// The console in the browser: a window on the page with a terminal of its
// own, opened by AllocConsole and closed by FreeConsole. The page echoes and
// edits the line, and Enter hands it over ending in CR LF. Nothing is loaded
// from a file here, so the library lists its functions by name for the
// binding to look up.
#include <emscripten.h>

#include "../console.h"
#include "kernel32_exports.h"

namespace kernel32::device {
namespace {

// The page's side: a window titled with the program's name, its terminal,
// and the line discipline that the reads wait on.
EM_JS(void, OpenWindow, (), { Module.consoleHost.open(); });
EM_JS(void, CloseWindow, (), { Module.consoleHost.close(); });
EM_JS(void, WindowWrite, (const char* data, std::size_t size),
      { Module.consoleHost.write(HEAPU8.slice(data, data + size)); });
// Waits for Enter: the line, ending in CR LF, cut at `size` bytes.
EM_ASYNC_JS(std::size_t, WindowReadLine, (char* buffer, std::size_t size), {
  const line = await Module.consoleHost.readLine(size);
  HEAPU8.set(line, buffer);
  return line.length;
});

}  // namespace

int Open() {
  OpenWindow();
  return 0;
}

void Close() { CloseWindow(); }

int Write(const char* bytes, std::size_t size, std::size_t& written) {
  WindowWrite(bytes, size);
  written = size;
  return 0;
}

int ReadLine(char* line, std::size_t capacity, std::size_t& length) {
  length = WindowReadLine(line, capacity);
  return 0;
}

}  // namespace kernel32::device

namespace {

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
