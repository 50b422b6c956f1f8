// A learner's mistake: a recursion with no end.
#include <cstdio>

int depth(int n) { return depth(n + 1) + 1; }

int main() {
  std::printf("Going down\n");
  std::printf("%d\n", depth(1));
  return 0;
}
