// Wide and ANSI strings, and one-character fixed-length strings.
#include <array>
#include <cstdint>

#include "modrtl.h"

namespace modrtl {
namespace {

template <typename Char>
Char* Allocate(std::size_t length) {
  auto* characters =
      length < SIZE_MAX / sizeof(Char) ? static_cast<Char*>(std::malloc((length + 1) * sizeof(Char))) : nullptr;
  if (characters == nullptr) OutOfMemory();
  return characters;
}

}  // namespace

template <typename Char>
BasicString<Char>& BasicString<Char>::operator=(BasicString&& other) noexcept {
  if (this == &other) return *this;
  Release();
  if (other.characters_ == other.short_) {
    characters_ = short_;
    Traits::copy(short_, other.short_, other.length_ + 1);
  } else {
    characters_ = std::exchange(other.characters_, other.short_);
  }
  length_ = std::exchange(other.length_, 0);
  other.short_[0] = Char{};
  return *this;
}

template <typename Char>
Char* BasicString<Char>::Reserve(std::size_t length) {
  if (length > kShort) characters_ = Allocate<Char>(length);
  length_ = length;
  characters_[length] = Char{};
  return characters_;
}

template class BasicString<char16_t>;
template class BasicString<char>;

// A plain loop, where std::to_chars brings its tables.
WideString IntegerToText(Integer value) {
  std::array<char16_t, 6> digits{};  // a sign and five digits
  auto magnitude = static_cast<std::uint16_t>(value < 0 ? -value : value);
  std::size_t start = digits.size();
  do {
    digits[--start] = static_cast<char16_t>(u'0' + magnitude % 10U);
    magnitude /= 10U;
  } while (magnitude != 0);
  if (value < 0) digits[--start] = u'-';
  return {digits.data() + start, digits.size() - start};
}

Long Len(const WideString& text) { return static_cast<Long>(text.size()); }

int Compare(const WideString& left, const WideString& right) {
  const std::size_t common = left.size() < right.size() ? left.size() : right.size();
  if (const int order = std::char_traits<char16_t>::compare(left.data(), right.data(), common)) return order;
  return left.size() < right.size() ? -1 : left.size() > right.size() ? 1 : 0;
}

FixedString1& FixedString1::operator=(const WideString& value) {
  character_ = value.empty() ? u' ' : value[0];
  return *this;
}

}  // namespace modrtl
