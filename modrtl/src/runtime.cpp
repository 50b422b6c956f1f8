// Start-up, where the start procedure's return ends the process, and the end
// of the process on a run-time error.
#include <cstdarg>
#include <cstdio>
#include <cstdlib>

#include "modrtl.h"

namespace modrtl {

void RuntimeMain(const ProjectDescriptor& project) {
  project.start();
  std::exit(EXIT_SUCCESS);
}

void RunTimeError(const char* format, ...) {
  std::va_list arguments;
  va_start(arguments, format);
  std::vfprintf(stderr, format, arguments);
  va_end(arguments);
  std::fputc('\n', stderr);
  std::exit(EXIT_FAILURE);
}

void OutOfMemory() { RunTimeError("out of memory"); }

}  // namespace modrtl
