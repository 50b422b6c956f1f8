// A learner's mistake: a recursion with no end. Each call reads its own
// `here` after the call it makes, so that no optimiser can make the calls a
// loop: the stack runs out as it would natively.
#include <cstdio>

int depth(int n) {
  volatile int here = n;
  return depth(n + 1) + here;
}

int main() {
  std::printf("Going down\n");
  std::printf("%d\n", depth(1));
  return 0;
}
