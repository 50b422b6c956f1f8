// Start-up: the project descriptor's start procedure runs, and its return
// ends the process.
#include <cstdlib>

#include "modrtl.h"

namespace modrtl {

void RuntimeMain(const ProjectDescriptor& project) {
  project.start();
  std::exit(EXIT_SUCCESS);
}

}  // namespace modrtl
