// A learner's mistake: a share worked out by a division whose divisor the
// user gives, and the user gives 0.
#include <cstdio>

int Share(int total, int b) { return total / b; }

int main() {
  int b = 1;
  std::printf("Divide 100 among: ");
  if (std::scanf("%d", &b) != 1) return 1;
  std::printf("Each gets %d\n", Share(100, b));
  return 0;
}
