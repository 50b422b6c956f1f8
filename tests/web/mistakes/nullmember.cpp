// A learner's mistake: a member reached through a null pointer.
#include <cstdio>

struct Node {
  int value;
  Node* next;
};

int main() {
  Node* p = nullptr;
  std::printf("Linking\n");
  p->next = nullptr;
  return 0;
}
