// Preloaded into a program under test: every allocation fails, from the very
// first, as when memory is missing from the start.
#include <cerrno>
#include <cstddef>

namespace {

void* Refuse() {
  errno = ENOMEM;
  return nullptr;
}

}  // namespace

extern "C" {

void* malloc(std::size_t /*bytes*/) { return Refuse(); }

void* calloc(std::size_t /*count*/, std::size_t /*size*/) { return Refuse(); }

void* realloc(void* /*block*/, std::size_t /*bytes*/) { return Refuse(); }

}  // extern "C"
