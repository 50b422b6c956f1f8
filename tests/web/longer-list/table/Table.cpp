// A teacher's example in C's stdio: a table of squares written with printf,
// its columns a tab apart, then a wait for Enter.
#include <cstdio>

int main() {
  std::printf("n\tn * n\n");
  for (int n = 1; n <= 3; ++n) {
    std::printf("%d\t%d\n", n, n * n);
  }
  std::printf("Press Enter to end.\n");
  int typed = 0;
  while ((typed = std::getchar()) != EOF && typed != '\n') {
  }
  return 0;
}
