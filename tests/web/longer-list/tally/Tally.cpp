// A teacher's example: how many marks, then each mark after its prompt, and
// their total.
#include <iostream>

int main() {
  std::cout << "How many marks? ";
  int count = 0;
  std::cin >> count;
  int total = 0;
  for (int mark = 1; mark <= count; ++mark) {
    std::cout << "Mark " << mark << ": ";
    int given = 0;
    std::cin >> given;
    total += given;
  }
  std::cout << "Total: " << total << '\n';
  return 0;
}
