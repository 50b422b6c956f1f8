// A learner's mistake: a loop that goes one element past a local array.
#include <cstdio>

int main() {
  int arr[5];
  for (int i = 0; i <= 5; ++i) {
    arr[i] = i * i;
  }
  std::printf("Last square: %d\n", arr[4]);
  return 0;
}
