// Three squares in a block from malloc, written with printf; then a wait
// for a line read with scanf, and the block given back.
#include <cstdio>
#include <cstdlib>

int main() {
  int* squares = static_cast<int*>(std::malloc(3 * sizeof(int)));
  if (squares == nullptr) return 1;
  for (int i = 0; i < 3; ++i) {
    squares[i] = (i + 1) * (i + 1);
  }
  std::printf("Squares: %d %d %d\n", squares[0], squares[1], squares[2]);
  std::printf("Press Enter to give the block back.\n");

  // The line typed, whatever it holds, up to its line feed; an input that
  // cannot be read ends the run with status 1.
  const int matched = std::scanf("%*[^\n]");

  std::free(squares);
  return matched == EOF && std::ferror(stdin) != 0 ? 1 : 0;
}
