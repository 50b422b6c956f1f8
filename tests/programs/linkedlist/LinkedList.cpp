// A linked list of three nodes made with new, printed node by node; then a
// wait for a line read from standard input, and the nodes given back.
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

  for (Node* node = first; node != nullptr; node = node->next) {
    std::cout << node->value << " -> ";
  }
  std::cout << "null\n";
  std::cout << "Press Enter to give the nodes back.\n";

  std::string line;
  std::getline(std::cin, line);

  while (first != nullptr) {
    Node* next = first->next;
    delete first;
    first = next;
  }
  return 0;
}
