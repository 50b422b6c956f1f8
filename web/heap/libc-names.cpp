// The names the C library's own parts (the functions run at exit, the
// environment, message catalogues) call the heap by. A file of its own, so
// that only a program that uses those parts links it: a program with a heap
// of its own keeps it.
#include <cstddef>
#include <cstdlib>

extern "C" {

void* __libc_malloc(std::size_t bytes) { return std::malloc(bytes); }
void* __libc_calloc(std::size_t count, std::size_t size) { return std::calloc(count, size); }
void __libc_free(void* memory) { std::free(memory); }
void* emscripten_builtin_malloc(std::size_t bytes) { return std::malloc(bytes); }
void emscripten_builtin_free(void* memory) { std::free(memory); }

}  // extern "C"
