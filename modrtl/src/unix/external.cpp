// External functions on Linux: library "Name" is libname.so beside the
// program, or in lib/moravane/ of the tree the program is installed in.
#include <dlfcn.h>
#include <unistd.h>

#include <array>
#include <cctype>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "modrtl.h"

namespace modrtl {
namespace {

Long lastError = 0;

// Read from /proc rather than left to dlopen's $ORIGIN: a sanitizer's
// run-time may be the one that calls dlopen, and $ORIGIN would be its folder.
std::string ProgramFolder() {
  std::array<char, 4096> path{};
  const ssize_t length = readlink("/proc/self/exe", path.data(), path.size() - 1);
  const std::string full(path.data(), length > 0 ? static_cast<std::size_t>(length) : 0);
  return full.substr(0, full.rfind('/') + 1);
}

void* Open(const char* library) {
  std::string file = "lib";
  for (const char* c = library; *c != '\0'; ++c)
    file += static_cast<char>(std::tolower(static_cast<unsigned char>(*c)));
  file += ".so";
  const std::string folder = ProgramFolder();
  for (const char* subfolder : {"", "../lib/moravane/"}) {
    const std::string candidate = std::string(folder).append(subfolder).append(file);
    if (void* handle = dlopen(candidate.c_str(), RTLD_NOW | RTLD_LOCAL)) return handle;
  }
  return nullptr;
}

// Each library is opened once, at the first call into it.
void* OpenLibrary(const char* library) {
  struct Opened {
    std::string name;
    void* handle;
  };
  static std::vector<Opened> opened;
  for (const Opened& entry : opened) {
    if (entry.name == library) return entry.handle;
  }
  void* handle = Open(library);
  if (handle != nullptr) opened.push_back({library, handle});
  return handle;
}

}  // namespace

Procedure ResolveExternal(const char* library, const char* function) {
  void* handle = OpenLibrary(library);
  void* address = handle != nullptr ? dlsym(handle, function) : nullptr;
  if (address == nullptr) {
    std::fprintf(stderr, "cannot find %s in %s\n", function, library);
    std::exit(EXIT_FAILURE);
  }
  return reinterpret_cast<Procedure>(address);
}

void RecordLastError() { lastError = errno; }

Long LastError() { return lastError; }

}  // namespace modrtl
