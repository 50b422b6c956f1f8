// The program's `new`, over the heap's malloc (heap.cpp). A `new` the heap
// has no room for ends the program, as an uncaught bad_alloc does (abort);
// the nothrow forms give nullptr, as they promise. A file of its own, so that
// a program with a heap of its own keeps it.
#include <cstddef>
#include <cstdlib>
#include <new>

void* operator new(std::size_t bytes) {
  void* memory = std::malloc(bytes == 0 ? 1 : bytes);
  if (memory == nullptr) std::abort();
  return memory;
}

void* operator new[](std::size_t bytes) { return ::operator new(bytes); }

void* operator new(std::size_t bytes, const std::nothrow_t& /*unused*/) noexcept {
  return std::malloc(bytes == 0 ? 1 : bytes);
}

void* operator new[](std::size_t bytes, const std::nothrow_t& /*unused*/) noexcept {
  return std::malloc(bytes == 0 ? 1 : bytes);
}
