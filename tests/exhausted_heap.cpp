// Preloaded into a program under test, or linked into it in place of the C
// library's allocator (the browser): every allocation fails, from the very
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

// Nothing was ever handed out.
void free(void* /*block*/) {}

}  // extern "C"
