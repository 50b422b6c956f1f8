// External functions on Windows: LoadLibraryA and GetProcAddress.
#include <windows.h>

#include "modrtl.h"

namespace modrtl {
namespace {

Long lastError = 0;

}  // namespace

Procedure ResolveExternal(const char* library, const char* function) {
  const HMODULE module = LoadLibraryA(library);
  const FARPROC address = module != nullptr ? GetProcAddress(module, function) : nullptr;
  if (address == nullptr) RunTimeError({"cannot find ", function, " in ", library});
  return reinterpret_cast<Procedure>(address);
}

void RecordLastError() { lastError = static_cast<Long>(GetLastError()); }

Long LastError() { return lastError; }

}  // namespace modrtl
