// A teacher's example in C's stdio: a table of squares written with printf,
// then a wait for Enter.
#include <cstdio>

int main() {
  for (int n = 1; n <= 3; ++n) {
    std::printf("%d x %d = %2d\n", n, n, n * n);
  }
  std::printf("Press Enter to end.\n");
  int typed = 0;
  while ((typed = std::getchar()) != EOF && typed != '\n') {
  }
  return 0;
}
