// Every kind of read a course's program makes, each after the page's wait
// for the line: a line, a number, a word, a floating-point number, what is
// left of a line skipped, one character, a number read by a virtual function
// of the program's own, then C's scanf, fgets and getchar; each echoed.
#include <cstdio>
#include <iostream>
#include <limits>
#include <string>

struct Reader {
  virtual ~Reader() = default;
  virtual int Read() = 0;
};

struct Numbers : Reader {
  int Read() override {
    int number = 0;
    std::cin >> number;
    return number;
  }
};

// A template of the program's own that returns a string it reads.
template <typename Prompt>
std::string Ask(Prompt prompt) {
  std::cout << prompt << std::flush;
  std::string answer;
  std::cin >> answer;
  return answer;
}

int main() {
  std::string line;
  std::cout << "line? " << std::flush;
  std::getline(std::cin, line);
  std::cout << "line [" << line << "]\n";
  int number = 0;
  std::cin >> number;
  std::cout << "number " << number << "\n";
  std::string word;
  std::cin >> word;
  std::cout << "word " << word << "\n";
  double real = 0;
  std::cin >> real;
  std::cout << "double " << real << "\n";
  std::cin.ignore(std::numeric_limits<std::streamsize>::max(), '\n');
  const int character = std::cin.get();
  std::cout << "char " << character << "\n";
  Numbers numbers;
  Reader* reader = &numbers;
  std::cout << "virtual " << reader->Read() << "\n";
  const std::string name = Ask("name? ");
  std::cout << "asked " << name << "\n";
  char buffer[64];
  if (std::scanf("%63s", buffer) == 1) std::printf("scanf %s\n", buffer);
  std::getchar();
  if (std::fgets(buffer, sizeof buffer, stdin) != nullptr) std::printf("fgets %s", buffer);
  std::printf("getchar %d\n", std::getchar());
  return 7;
}
