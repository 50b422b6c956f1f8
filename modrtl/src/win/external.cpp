// External functions on Windows: LoadLibraryA and GetProcAddress.
#include <windows.h>

#include <cstdio>
#include <cstdlib>

#include "modrtl.h"

namespace modrtl {
namespace {

Long lastError = 0;

}  // namespace

Procedure ResolveExternal(const char* library, const char* function) {
  const HMODULE module = LoadLibraryA(library);
  const FARPROC address = module != nullptr ? GetProcAddress(module, function) : nullptr;
  if (address == nullptr) {
    std::fprintf(stderr, "cannot find %s in %s\n", function, library);
    std::exit(EXIT_FAILURE);
  }
  return reinterpret_cast<Procedure>(address);
}

void RecordLastError() { lastError = static_cast<Long>(GetLastError()); }

Long LastError() { return lastError; }

}  // namespace modrtl
