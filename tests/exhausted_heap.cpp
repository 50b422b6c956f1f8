// Preloaded into a program under test: from its first request for a block of
// exactly 2000 bytes on, every allocation fails, as when memory has run out
// for good.
#include <dlfcn.h>

#include <cerrno>
#include <cstddef>

namespace {

constexpr std::size_t kLastStraw = 2000;
bool exhausted = false;

bool Exhausts(std::size_t bytes) {
  if (bytes == kLastStraw) exhausted = true;
  return exhausted;
}

void* Refuse() {
  errno = ENOMEM;
  return nullptr;
}

// The allocator that would have served the request.
template <typename Function>
Function Next(const char* name) {
  return reinterpret_cast<Function>(dlsym(RTLD_NEXT, name));
}

}  // namespace

extern "C" {

void* malloc(std::size_t bytes) {
  static const auto next = Next<void* (*)(std::size_t)>("malloc");
  return Exhausts(bytes) ? Refuse() : next(bytes);
}

void* calloc(std::size_t count, std::size_t size) {
  static const auto next = Next<void* (*)(std::size_t, std::size_t)>("calloc");
  return Exhausts(count * size) ? Refuse() : next(count, size);
}

void* realloc(void* block, std::size_t bytes) {
  static const auto next = Next<void* (*)(void*, std::size_t)>("realloc");
  return Exhausts(bytes) ? Refuse() : next(block, bytes);
}

}  // extern "C"
