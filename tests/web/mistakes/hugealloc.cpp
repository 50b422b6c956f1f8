// A learner's mistake: far more memory asked for than the page has.
#include <cstdio>

int main() {
  int count = 0;
  std::printf("How many numbers? ");
  if (std::scanf("%d", &count) != 1) return 1;
  int* numbers = new int[count];
  std::printf("Got them at %p\n", static_cast<void*>(numbers));
  delete[] numbers;
  return 0;
}
