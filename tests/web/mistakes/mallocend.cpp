// A learner's block from malloc that no pointer types, and a pointer just
// past its end, kept once the block is given back.
#include <cstdio>
#include <cstdlib>

int main() {
  void* block = std::malloc(12);
  char* end = static_cast<char*>(block) + 12;
  std::printf("%d\n", block != end);
  std::free(block);
  std::printf("Given back\n");
  return 0;
}
