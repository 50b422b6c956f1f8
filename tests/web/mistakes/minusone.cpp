// A learner's mistake: the smallest int divided by -1, whose quotient does
// not fit in an int.
#include <climits>
#include <cstdio>

int main() {
  int b = 1;
  std::printf("Divide the smallest int by: ");
  if (std::scanf("%d", &b) != 1) return 1;
  int smallest = INT_MIN;
  std::printf("%d\n", smallest / b);
  return 0;
}
