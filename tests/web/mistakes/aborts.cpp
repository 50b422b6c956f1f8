// A learner's program that gives up: abort on a value it cannot take.
#include <cstdio>
#include <cstdlib>

int main() {
  std::printf("Giving up\n");
  std::abort();
}
