// Standard output sent where standard error goes, as Linux does it.
#pragma once

#include <unistd.h>

inline void SendStdOutputToStdError() { dup2(STDERR_FILENO, STDOUT_FILENO); }
