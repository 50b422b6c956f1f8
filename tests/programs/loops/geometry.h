// A rectangle that knows its area, and a count made by a function that calls
// itself: what Loops.cpp asks of geometry.cpp.
#pragma once

class Rect {
 public:
  Rect(int width, int height);
  int Area() const;
  // Defined here, in the header: stepped like the rest.
  void Grow(int by) {
    width_ += by;
    height_ += by;
  }

 private:
  int width_;
  int height_;
};

// A rectangle whose sides are `side` long, returned by value.
Rect square(int side);

// n, counted down one call at a time.
int depth(int n);
