// Browser back end: standard input and output are the program's terminal on
// the page, a character device in line mode. The page hands over each line
// the user ends with Enter, echoes and edits it as it is typed, and keeps
// what was typed ahead for the next read. Error codes are errno's.
#include "../os.h"

#include <emscripten.h>

#include <array>
#include <string_view>

namespace rtl::os {
namespace {

// The page's terminal for this run: write(bytes) gives 0 or an errno code.
EM_JS(int, TerminalWrite, (const char* data, std::size_t size),
      { return Module.terminal.write(HEAPU8.slice(data, data + size)); });

// Waits for a line: up to `size` bytes of it, its line feed included if it
// fits, the rest kept for the next read. An empty line means end of input.
EM_ASYNC_JS(int, TerminalReadLine, (char* buffer, std::size_t size), {
  const line = await Module.terminal.readLine(size);
  HEAPU8.set(line, buffer);
  return line.length;
});

// The file name of the program's module, as the build named it (web_program
// in web/CMakeLists.txt): the module travels inside the program's script, so
// where it was loaded from names no file.
EM_JS(void, ProgramFileName, (char* buffer, int size),
      { stringToUTF8(typeof moduleFileName == 'string' ? moduleFileName : '?', buffer, size); });

}  // namespace

StdChannel OpenStdInput() { return {0, Device::kTerminal, true, 0}; }

StdChannel OpenStdOutput() { return {1, Device::kTerminal, true, 0}; }

Handle RawStdOutput() { return 1; }

int WriteAll(Handle /*handle*/, const char* data, std::size_t size) { return TerminalWrite(data, size); }

int ReadUpToLineEnd(const StdChannel& /*channel*/, char* buffer, std::size_t size, std::size_t& got) {
  got = static_cast<std::size_t>(TerminalReadLine(buffer, size));
  return 0;
}

// The terminal stays with the page.
int Close(Handle /*handle*/) { return 0; }

// WebAssembly code does not live in the memory it addresses, so a return
// address is what the engine's stack trace tells instead: the offset in the
// program's module (the bytes of its .wasm) of the call under way in the
// caller. The module starts at 0.
Module ModuleAt(const void* /*address*/) {
  Module module;
  std::array<char, 256> name{};
  ProgramFileName(name.data(), static_cast<int>(name.size()));
  module.fileName = FixedText<256>(std::string_view(name.data()));
  return module;
}

void Initialise() {}

}  // namespace rtl::os
