// Writes to standard error as well as to standard output, before its wait
// for a line and after it. std::cerr is tied to std::cout, so what std::cout
// holds is written first: both streams reach one terminal in the order the
// program wrote them.
#include <iostream>
#include <string>

int main() {
  std::cout << "Checking the input.\n";
  std::cerr << "warning: nothing to check yet\n";
  std::cout << "Press Enter to end.\n";

  std::string line;
  std::getline(std::cin, line);

  std::cerr << "warning: " << line.size() << " characters read, none checked\n";
  std::cout << "Done.\n";
  return 0;
}
