// Start-up, where the start procedure's return ends the process, and the end
// of the process on a run-time error.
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
void RunTimeError(std::initializer_list<std::string_view> message) {
  char text[512];
  std::size_t length = 0;
  for (const std::string_view piece : message) {
    for (const char c : piece) {
      if (length + 1 < sizeof text) text[length++] = c;
    }
  }
  text[length] = '\0';
  std::fputs(text, stderr);
  std::fputc('\n', stderr);
  std::fflush(stderr);
  AlertUser(text);
  std::exit(EXIT_FAILURE);
}

void OutOfMemory() { RunTimeError({"out of memory"}); }

}  // namespace modrtl
