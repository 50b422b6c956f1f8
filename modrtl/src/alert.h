// Where a run-time error's user looks for it besides standard error. One back
// end per platform implements it: src/unix/alert.cpp and src/win/alert.cpp.
#pragma once

namespace modrtl {

// Shows the message of a run-time error that ends the program.
void AlertUser(const char* message);

}  // namespace modrtl
