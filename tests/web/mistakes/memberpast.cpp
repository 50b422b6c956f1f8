// A learner's mistake: a loop one element past an array inside a
// structure, whose next member the bytes belong to.
#include <cstdio>

struct Stack {
  int items[3];
  int top;
};

int main() {
  Stack stack = {{0, 0, 0}, 0};
  for (int i = 0; i <= 3; ++i) {
    stack.items[i] = i + 1;
  }
  std::printf("Top: %d\n", stack.top);
  return 0;
}
