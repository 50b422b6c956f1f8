// A learner's mistake in a program of two files: the division is in the
// other one (elsewhere-share.cpp), and the user gives 0.
#include <cstdio>

int Share(int total, int parts);

int main() {
  int parts = 1;
  std::printf("Divide 100 among: ");
  if (std::scanf("%d", &parts) != 1) return 1;
  std::printf("Each gets %d\n", Share(100, parts));
  return 0;
}
