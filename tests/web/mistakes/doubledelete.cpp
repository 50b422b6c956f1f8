// A learner's mistake: a block given back twice.
#include <cstdio>

int main() {
  double* price = new double(0.0);
  std::printf("Price: ");
  if (std::scanf("%lf", price) != 1) return 1;
  delete price;
  delete price;
  std::printf("Done\n");
  return 0;
}
