// The rectangle's own functions, and a function that calls itself.
#include "geometry.h"

Rect::Rect(int width, int height) : width_(width), height_(height) {}

int Rect::Area() const {
  int area = width_ * height_;
  return area;
}

int depth(int n) {
  if (n == 0) return 0;
  return 1 + depth(n - 1);
}
