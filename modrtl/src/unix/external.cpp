// External functions on Linux: library "Name" is libname.so beside the
// program, or in lib/moravane/ of the tree the program is installed in.
#include <dlfcn.h>
#include <unistd.h>

#include <cerrno>
#include <cstddef>

#include "modrtl.h"

namespace modrtl {
namespace {

Long lastError = 0;

// Library names are ASCII and, as on Windows, match without regard to case.
char Lower(char c) { return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c; }

// A file name built in place; anything that does not fit leaves it unusable.
class Path {
 public:
  void Append(const char* text, std::size_t length) {
    if (length > sizeof text_ - 1 - length_) usable_ = false;
    for (std::size_t i = 0; usable_ && i < length; ++i) text_[length_++] = text[i];
    text_[length_] = '\0';
  }
  void Append(const char* text) {
    std::size_t length = 0;
    while (text[length] != '\0') ++length;
    Append(text, length);
  }
  void AppendLowerCase(const char* text) {
    for (; *text != '\0'; ++text) {
      const char c = Lower(*text);
      Append(&c, 1);
    }
  }
  void MakeUnusable() { usable_ = false; }
  [[nodiscard]] const char* Text() const { return usable_ ? text_ : nullptr; }

 private:
  char text_[4096];
  std::size_t length_ = 0;
  bool usable_ = true;
};

// The program's folder with its closing "/", never a bare name that dlopen
// would search for. Read from /proc rather than left to dlopen's $ORIGIN: a
// sanitizer's run-time may be the one that calls dlopen, and $ORIGIN would be
// its folder.
Path ProgramFolder() {
  char program[4096];
  const ssize_t length = readlink("/proc/self/exe", program, sizeof program);
  std::size_t folder = 0;
  for (ssize_t i = 0; i < length; ++i) {
    if (program[i] == '/') folder = static_cast<std::size_t>(i) + 1;
  }
  Path path;
  if (folder == 0 || length >= static_cast<ssize_t>(sizeof program)) path.MakeUnusable();
  path.Append(program, folder);
  return path;
}

void* Open(const char* library) {
  const Path folder = ProgramFolder();
  for (const char* subfolder : {"", "../lib/moravane/"}) {
    Path candidate = folder;
    candidate.Append(subfolder);
    candidate.Append("lib");
    candidate.AppendLowerCase(library);
    candidate.Append(".so");
    if (candidate.Text() == nullptr) continue;
    if (void* handle = dlopen(candidate.Text(), RTLD_NOW | RTLD_LOCAL)) return handle;
  }
  return nullptr;
}

bool SameName(const char* left, const char* right) {
  for (; *left != '\0' && Lower(*left) == Lower(*right); ++left, ++right) {
  }
  return Lower(*left) == Lower(*right);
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
    if (SameName(opened[i].name, library)) return opened[i].handle;
  }
  void* handle = Open(library);
  if (handle != nullptr && openedCount < sizeof opened / sizeof opened[0]) opened[openedCount++] = {library, handle};
  return handle;
}

}  // namespace

Procedure ResolveExternal(const char* library, const char* function) {
  void* handle = OpenLibrary(library);
  void* address = handle != nullptr ? dlsym(handle, function) : nullptr;
  if (address == nullptr) RunTimeError("cannot find %s in %s", function, library);
  return reinterpret_cast<Procedure>(address);
}

void RecordLastError() { lastError = errno; }

Long LastError() { return lastError; }

}  // namespace modrtl
