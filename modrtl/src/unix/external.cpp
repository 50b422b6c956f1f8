// External functions on Linux: library "Name" is libname.so beside the
// program, or in lib/moravane/ of the tree the program is installed in.
#include <dlfcn.h>
#include <unistd.h>

#include <cerrno>
#include <cstddef>

#include "../library_names.h"
#include "modrtl.h"

namespace modrtl {
namespace {

Long lastError = 0;

// The program's folder with its closing "/", or empty when it cannot be read:
// never a bare name that dlopen would search for. Read from /proc rather than
// left to dlopen's $ORIGIN: a sanitizer's run-time may be the one that calls
// dlopen, and $ORIGIN would be its folder.
AnsiString ProgramFolder() {
  char program[4096];
  const ssize_t length = readlink("/proc/self/exe", program, sizeof program);
  if (length <= 0 || length >= static_cast<ssize_t>(sizeof program)) return {};
  std::size_t folder = 0;
  for (ssize_t i = 0; i < length; ++i) {
    if (program[i] == '/') folder = static_cast<std::size_t>(i) + 1;
  }
  return {program, folder};
}

AnsiString LowerCase(const char* text) {
  AnsiString lower(text);
  for (std::size_t i = 0; i < lower.size(); ++i) lower[i] = LowerAscii(lower[i]);
  return lower;
}

// Tries each place in turn; a path too long for the system fails like a
// missing file.
void* Open(const char* library) {
  const AnsiString folder = ProgramFolder();
  if (folder.empty()) return nullptr;
  const AnsiString file = "lib" + LowerCase(library) + ".so";
  for (const char* subfolder : {"", "../lib/moravane/"}) {
    const AnsiString candidate = folder + subfolder + file;
    if (void* handle = dlopen(candidate.data(), RTLD_NOW | RTLD_LOCAL)) return handle;
  }
  return nullptr;
}

// Each library is opened once, at the first call into it; the names are the
// declarations' own, which live as long as the program.
void* OpenLibrary(const char* library) {
  struct Opened {
    const char* name;
    void* handle;
  };
  static Opened opened[8];
  static std::size_t openedCount = 0;
  for (std::size_t i = 0; i < openedCount; ++i) {
    if (SameLibraryName(opened[i].name, library)) return opened[i].handle;
  }
  void* handle = Open(library);
  if (handle != nullptr && openedCount < sizeof opened / sizeof opened[0]) opened[openedCount++] = {library, handle};
  return handle;
}

}  // namespace

Procedure ResolveExternal(const char* library, const char* function) {
  void* handle = OpenLibrary(library);
  void* address = handle != nullptr ? dlsym(handle, function) : nullptr;
  if (address == nullptr) RunTimeError({"cannot find ", function, " in ", library});
  return reinterpret_cast<Procedure>(address);
}

void RecordLastError() { lastError = errno; }

Long LastError() { return lastError; }

}  // namespace modrtl
