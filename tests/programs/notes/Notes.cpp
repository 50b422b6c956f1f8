// Looks for its notes in notes.txt, through C++'s file stream and C's fopen:
// where there is no such file (the page has no files at all), each says so.
// Then a wait for a line.
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <iostream>
#include <string>

int main() {
  std::ifstream notes("notes.txt");
  std::cout << "std::ifstream: " << (notes.is_open() ? "open" : "not open") << '\n';

  std::FILE* file = std::fopen("notes.txt", "r");
  std::cout << "std::fopen: " << (file != nullptr ? "open" : std::strerror(errno)) << '\n';
  if (file != nullptr) std::fclose(file);

  std::cout << "Press Enter to end.\n";
  std::string line;
  std::getline(std::cin, line);
  return 0;
}
