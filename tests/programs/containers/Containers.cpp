// The standard library's containers and owning pointers as a course uses
// them: ages in a map by name, a set of numbers seen, a list of numbers, a
// unique_ptr and a shared_ptr to a number each; then a wait for a line read
// from standard input.
#include <iostream>
#include <list>
#include <map>
#include <memory>
#include <set>
#include <string>

int main() {
  std::map<std::string, int> ages;
  ages["Ben"] = 31;
  ages["Ana"] = 27;
  ages["Cy"] = 45;

  std::set<int> seen = {3, 1, 2};

  std::list<int> queue;
  queue.push_back(10);
  queue.push_back(20);
  queue.push_front(5);

  std::unique_ptr<int> owned = std::make_unique<int>(7);
  std::shared_ptr<int> shared = std::make_shared<int>(8);
  std::shared_ptr<int> again;
  again = shared;

  for (const auto& [name, age] : ages) std::cout << name << " " << age << "\n";
  const char* gap = "";
  for (int value : queue) {
    std::cout << gap << value;
    gap = " ";
  }
  std::cout << "\n";
  std::cout << *owned + *again << "\n";

  std::string line;
  std::getline(std::cin, line);
  return 0;
}
