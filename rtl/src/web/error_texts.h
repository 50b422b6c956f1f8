// The browser's C library has the POSIX errno codes: the same table of texts.
#pragma once

#include "../unix/error_texts.h"
