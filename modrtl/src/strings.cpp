// Wide strings and one-character fixed-length strings.
#include <array>
#include <charconv>

#include "modrtl.h"

namespace modrtl {

WideString IntegerToText(Integer value) {
  std::array<char, 8> digits{};
  const char* end = std::to_chars(digits.begin(), digits.end(), value).ptr;
  return WideString(static_cast<const char*>(digits.data()), end);
}

Long Len(const WideString& text) { return static_cast<Long>(text.size()); }

int Compare(const WideString& left, const WideString& right) { return left.compare(right); }

FixedString1& FixedString1::operator=(const WideString& value) {
  character_ = value.empty() ? u' ' : value.front();
  return *this;
}

}  // namespace modrtl
