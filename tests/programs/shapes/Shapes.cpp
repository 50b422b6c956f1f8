// A circle made with new and drawn through a pointer to its base class, a
// vector of numbers filled in a while loop and sorted, a vector of 40
// squares, an array of names aimed at string literals and a std::array of
// sides; then a wait for a line read from standard input, and the circle
// given back.
#include <algorithm>
#include <array>
#include <iostream>
#include <string>
#include <vector>

class Shape {
 public:
  explicit Shape(int corners) : corners(corners) {}
  virtual ~Shape() = default;
  virtual double Area() const = 0;
  int corners;
};

class Circle : public Shape {
 public:
  explicit Circle(double radius) : Shape(0), radius(radius) {}
  double Area() const override { return 3.0 * radius * radius; }
  double radius;
};

int main() {
  Shape* shape = new Circle(1.0);
  double area = shape->Area();
  std::cout << "area " << area << "\n";

  std::vector<int> numbers;
  int next = 5;
  while (next > 0) {
    numbers.push_back(next * 7 % 10);
    next = next - 1;
  }
  std::sort(numbers.begin(), numbers.end());
  int* smallest = &numbers[0];
  int* third = &numbers[2];
  std::cout << "smallest " << *smallest << ", third " << *third << "\n";

  std::vector<int> squares;
  squares.reserve(40);
  for (int i = 0; i < 40; ++i) squares.push_back(i * i);
  int* middle = &squares[20];
  std::cout << "middle " << *middle << "\n";

  const char* names[] = {"Ana", "Ben", "Cy"};
  std::array<int, 4> sides = {3, 4, 5, 6};
  std::cout << names[1] << " " << sides[2] << "\n";

  std::string line;
  std::getline(std::cin, line);
  delete shape;
  return 0;
}
