// Loops of every kind, a rectangle from geometry.cpp and its header, and a
// count made by a function that calls itself; then a wait for a line read
// with scanf.
#include <cstdio>

#include "geometry.h"

int main() {
  int marks[] = {4, 7, 9};
  int total = 0;
  for (int mark : marks) {
    total += mark;
  }
  int left = 3;
  while (left > 0) {
    left = left - 1;
  }
  int rounds = 0;
  do {
    rounds = rounds + 1;
  } while (rounds < 2);
  int spin = 3;
  while (spin > 0) --spin;
  for (int turn = 0; turn < 2; ++turn) spin += turn;
  Rect box(2, 3);
  box.Grow(1);
  int area = box.Area();
  int levels = depth(3);
  Rect tile = square(2);
  std::printf("Total %d, area %d, depth %d, tile %d\n", total, area, levels, tile.Area());
  std::printf("Press Enter to end.\n");

  // The line typed, whatever it holds, up to its line feed; an input that
  // cannot be read ends the run with status 1.
  const int matched = std::scanf("%*[^\n]");
  return matched == EOF && std::ferror(stdin) != 0 ? 1 : 0;
}
