// Standard output sent where standard error goes, as Windows does it.
#pragma once

#include <windows.h>

inline void SendStdOutputToStdError() { SetStdHandle(STD_OUTPUT_HANDLE, GetStdHandle(STD_ERROR_HANDLE)); }
