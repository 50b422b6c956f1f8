// A learner's mistake: a remainder after a division by a count that is 0.
#include <cstdio>

int main() {
  int count = 1;
  std::printf("Share 7 sweets among: ");
  if (std::scanf("%d", &count) != 1) return 1;
  int left = 7 % count;
  std::printf("Left over: %d\n", left);
  return 0;
}
