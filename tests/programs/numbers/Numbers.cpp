// Adds up the numbers it reads, one a line after its prompt, until a 0; its
// exit status is how many it added, as a shell's $? shows it.
#include <iostream>

int main() {
  std::cout << "Numbers, one a line; 0 ends them.\n";
  int count = 0;
  int sum = 0;
  int number = 0;
  std::cout << "Number: ";
  while (std::cin >> number && number != 0) {
    sum += number;
    ++count;
    std::cout << "Number: ";
  }
  std::cout << "Sum of " << count << " numbers: " << sum << '\n';
  return count;
}
