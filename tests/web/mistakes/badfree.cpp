// A learner's mistake: a pointer given back that no new handed out.
#include <cstdio>

int main() {
  int count = 0;
  std::printf("Count: ");
  if (std::scanf("%d", &count) != 1) return 1;
  int* p = &count;
  delete p;
  std::printf("Given back\n");
  return 0;
}
