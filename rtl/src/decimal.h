// A value's decimal digits, for the output channel and the error texts.
#pragma once

#include <array>
#include <cstdint>
#include <string_view>

namespace rtl {

// Room for any 32-bit value: a sign and ten digits.
using DecimalDigits = std::array<char, 11>;

// The digits of `value`, "-" in front only when it is negative, written at
// the end of `digits`: a plain loop, where std::to_chars brings its tables.
inline std::string_view Decimal(std::int32_t value, DecimalDigits& digits) {
  std::uint32_t magnitude = value < 0 ? 0U - static_cast<std::uint32_t>(value) : static_cast<std::uint32_t>(value);
  char* const end = digits.data() + digits.size();
  char* start = end;
  do {
    *--start = static_cast<char>('0' + magnitude % 10U);
    magnitude /= 10U;
  } while (magnitude != 0);
  if (value < 0) *--start = '-';
  return {start, static_cast<std::size_t>(end - start)};
}

}  // namespace rtl
