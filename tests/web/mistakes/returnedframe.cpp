// A learner's mistake: a pointer to a local of a function that has returned.
#include <cstdio>

int* Counter() {
  int count = 42;
  int* p = &count;
  return p;
}

int main() {
  int* counter = Counter();
  std::printf("Count: %d\n", *counter);
  return 0;
}
