// Start-up, where the start procedure's return ends the process, and the end
// of the process on a run-time error.
#include <cstdarg>
#include <cstdio>
#include <cstdlib>

#include "alert.h"
#include "modrtl.h"

namespace modrtl {

void RuntimeMain(const ProjectDescriptor& project) {
  project.start();
  std::exit(EXIT_SUCCESS);
}

// The message is built in place: the error may be that memory ran out.
void RunTimeError(const char* format, ...) {
  char message[512];
  std::va_list arguments;
  va_start(arguments, format);
  std::vsnprintf(message, sizeof message, format, arguments);
  va_end(arguments);
  std::fputs(message, stderr);
  std::fputc('\n', stderr);
  std::fflush(stderr);
  AlertUser(message);
  std::exit(EXIT_FAILURE);
}

void OutOfMemory() { RunTimeError("out of memory"); }

}  // namespace modrtl
