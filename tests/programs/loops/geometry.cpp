// The rectangle's own functions, a square made and handed back whole, and a
// function that calls itself.
#include "geometry.h"

Rect::Rect(int width, int height) : width_(width), height_(height) {}

int Rect::Area() const {
  int area = width_ * height_;
  return area;
}

Rect square(int side) { return Rect(side, side); }

int depth(int n) {
  if (n == 0) return 0;
  return 1 + depth(n - 1);
}
