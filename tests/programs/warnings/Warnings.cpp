// Writes to standard error as well as to standard output, once it has read
// its line. std::cerr is tied to std::cout, so what std::cout holds is
// written first: both streams reach one terminal in the order the program
// wrote them.
#include <iostream>
#include <string>

int main() {
  std::cout << "Checking the input.\n";
  std::cout << "Press Enter to end.\n";

  std::string line;
  std::getline(std::cin, line);

  std::cout << "Read " << line.size() << " characters.\n";
  std::cerr << "warning: none of them checked\n";
  std::cout << "Done.\n";
  return 0;
}
