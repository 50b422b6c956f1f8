// A linked list of three nodes made with new: printed node by node, named
// by a line read from standard input, counted, and given back.
#include <iostream>
#include <string>

struct Node {
  int value;
  Node* next;
};

int main() {
  Node* third = new Node{30, nullptr};
  Node* second = new Node{20, third};
  Node* first = new Node{10, second};

  std::cout << "The list:";
  for (Node* node = first; node != nullptr; node = node->next) {
    std::cout << ' ' << node->value << " ->";
  }
  std::cout << " null\n";

  std::cout << "Name it: ";
  std::string name;
  std::getline(std::cin, name);

  int count = 0;
  for (Node* node = first; node != nullptr; node = node->next) {
    ++count;
  }
  std::cout << name << " has " << count << " nodes.\n";

  while (first != nullptr) {
    Node* next = first->next;
    delete first;
    first = next;
  }
  return 0;
}
