// A learner's mistake: a pointer just past the end of a block, read once
// the block is given back.
#include <cstdio>

int main() {
  int* numbers = new int[3]{1, 2, 3};
  int* end = numbers + 3;
  delete[] numbers;
  std::printf("Before the end: %d\n", end[0]);
  return 0;
}
