// The system's error codes that the tests name, as Linux numbers them.
#pragma once

#include <cerrno>

constexpr int kBrokenPipe = EPIPE;
