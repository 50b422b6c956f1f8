// A learner's mistake: an assertion that does not hold.
#include <cassert>
#include <cstdio>

int main() {
  int count = 0;
  std::printf("Checking\n");
  assert(count > 0);
  std::printf("Count: %d\n", count);
  return 0;
}
