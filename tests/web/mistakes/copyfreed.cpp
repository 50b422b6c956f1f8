// A learner's mistake: a structure copied into a block given back.
#include <cstdio>

struct Point {
  int x;
  int y;
};

int main() {
  Point* where = new Point{1, 2};
  Point there = {3, 4};
  delete where;
  *where = there;
  std::printf("Moved\n");
  return 0;
}
