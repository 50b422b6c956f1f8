// A linked list of three nodes made with new, named by a line read from
// standard input, printed node by node and given back.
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

  std::cout << "Name the list: ";
  std::string name;
  std::getline(std::cin, name);

  std::cout << name << ':';
  for (Node* node = first; node != nullptr; node = node->next) {
    std::cout << ' ' << node->value;
  }
  std::cout << '\n';

  while (first != nullptr) {
    Node* next = first->next;
    delete first;
    first = next;
  }
  return 0;
}
