// External functions in the browser: nothing is loaded from a file, so each
// library the program can bind is linked in and lists its exported functions
// by name; a name is looked up in that list at the first call.
#include <cerrno>

#include "kernel32_exports.h"

#include "../library_names.h"
#include "modrtl.h"

namespace modrtl {
namespace {

Long lastError = 0;

struct Library {
  const char* name;
  const kernel32::ExportTable& exports;
};

const Library kLibraries[] = {{"Kernel32", kernel32::kExports}};

// Function names match exactly.
bool SameText(const char* left, const char* right) {
  for (; *left != '\0' && *left == *right; ++left, ++right) {
  }
  return *left == *right;
}

Procedure Find(const char* library, const char* function) {
  for (const Library& candidate : kLibraries) {
    if (!SameLibraryName(candidate.name, library)) continue;
    for (std::size_t i = 0; i < candidate.exports.count; ++i) {
      if (SameText(candidate.exports.functions[i].name, function)) return candidate.exports.functions[i].address;
    }
  }
  return nullptr;
}

}  // namespace

Procedure ResolveExternal(const char* library, const char* function) {
  const Procedure address = Find(library, function);
  if (address == nullptr) RunTimeError({"cannot find ", function, " in ", library});
  return address;
}

void RecordLastError() { lastError = errno; }

Long LastError() { return lastError; }

}  // namespace modrtl
