// A binary search tree of seven keys made with new, an array of marks with a
// pointer to one of them, a word with a pointer into it, a pointer just past
// a block from malloc and a grid of rows made with new[] and given back row
// by row; then a wait for a line read from standard input, and the tree
// given back node by node.
#include <cstdlib>
#include <iostream>
#include <string>

struct Tree {
  int key;
  Tree* left;
  Tree* right;
};

Tree* Insert(Tree* root, int key) {
  if (root == nullptr) return new Tree{key, nullptr, nullptr};
  if (key < root->key) {
    root->left = Insert(root->left, key);
  } else {
    root->right = Insert(root->right, key);
  }
  return root;
}

void Destroy(Tree* node) {
  if (node == nullptr) return;
  Destroy(node->left);
  Destroy(node->right);
  delete node;
}

int main() {
  int marks[8] = {10, 20, 30, 40, 50, 60, 70, 80};
  int* fifth = &marks[4];
  char word[] = "hello";
  char* rest = word + 2;
  std::cout << *fifth << " " << rest << "\n";

  void* raw = std::malloc(8);
  void* past = static_cast<char*>(raw) + 8;
  std::cout << "apart " << (past != raw) << "\n";
  std::free(raw);

  int** rows = new int*[2];
  rows[0] = new int[3]{1, 2, 3};
  rows[1] = new int[3]{4, 5, 6};
  delete[] rows[0];
  delete[] rows[1];
  delete[] rows;

  Tree* root = nullptr;
  const int keys[] = {40, 20, 60, 10, 30, 50, 70};
  for (int key : keys) root = Insert(root, key);
  std::cout << "root " << root->key << "\n";

  std::string line;
  std::getline(std::cin, line);
  Destroy(root);
  return 0;
}
