// Run-time errors on Linux: the user reads standard error, so nothing more.
#include "../alert.h"

namespace modrtl {

void AlertUser(const char* /*message*/) {}

}  // namespace modrtl
