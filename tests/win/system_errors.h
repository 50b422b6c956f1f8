// The system's error codes that the tests name, as Windows numbers them.
#pragma once

#include <winerror.h>

constexpr int kBrokenPipe = ERROR_BROKEN_PIPE;
