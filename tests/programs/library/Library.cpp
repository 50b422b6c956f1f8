// The standard library a course's example reaches for: a vector filled in a
// while loop and sorted, a list, a map, a string, an array, a unique_ptr,
// and an object of an over-aligned type made with new; then a wait for a line.
#include <algorithm>
#include <array>
#include <cstdint>
#include <iostream>
#include <list>
#include <map>
#include <memory>
#include <string>
#include <vector>

struct alignas(64) Wide {
  double values[4];
};

int main() {
  std::vector<int> numbers;
  int next = 6;
  while (next > 0) {
    numbers.push_back(next * 5 % 7);
    --next;
  }
  std::sort(numbers.begin(), numbers.end());
  const char* between = "";
  for (const int number : numbers) {
    std::cout << between << number;
    between = " ";
  }
  std::cout << '\n';

  std::list<std::string> fruit{"pear", "fig"};
  fruit.push_front("apple");
  std::map<std::string, std::size_t> lengths;
  for (const std::string& name : fruit) {
    lengths[name] = name.size();
  }
  between = "";
  for (const auto& [name, length] : lengths) {
    std::cout << between << name << '=' << length;
    between = " ";
  }
  std::cout << '\n';

  const std::array<int, 3> fixed{3, 1, 2};
  const auto largest = std::make_unique<int>(*std::max_element(fixed.begin(), fixed.end()));
  const auto wide = std::make_unique<Wide>();
  const bool aligned = reinterpret_cast<std::uintptr_t>(wide.get()) % alignof(Wide) == 0;
  std::cout << "largest " << *largest << (aligned ? ", aligned" : ", not aligned") << '\n';

  std::cout << "Press Enter to end.\n";
  std::string line;
  std::getline(std::cin, line);
  return 0;
}
