// The console library's functions by name, for a platform where the library
// is linked into the program rather than loaded from a file (the browser):
// binding by name looks a function up here.
#pragma once

#include <cstddef>

#include "kernel32.h"

namespace kernel32 {

struct ExportedFunction {
  const char* name;
  void (*address)();  // the function, cast back to its own type by the caller
};

struct ExportTable {
  const ExportedFunction* functions;
  std::size_t count;
};

extern const ExportTable kExports;

}  // namespace kernel32
