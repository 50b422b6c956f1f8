// A learner's mistake: a loop one element past a program-level array.
#include <cstdio>

int scores[4];

int main() {
  for (int i = 0; i <= 4; ++i) {
    scores[i] = 10 * i;
  }
  std::printf("Best: %d\n", scores[3]);
  return 0;
}
