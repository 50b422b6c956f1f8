// A row of a back end's table of error texts (unix/error_texts.h,
// win/error_texts.h), and the check that every text fits an error's message.
#pragma once

#include <algorithm>
#include <array>
#include <string_view>

#include "rtl.h"

namespace rtl::os {

struct KnownError {
  int code;          // the system's error code
  const char* text;  // the message of the error it raises, without a full stop
};

template <std::size_t Size>
constexpr bool AllFit(const std::array<KnownError, Size>& table) {
  // Not std::ranges: the browser build's C++ library lacks its algorithms.
  return std::all_of(table.begin(), table.end(), [](const KnownError& known) {
    return std::string_view(known.text).size() <= ErrorMessage::kCapacity;
  });
}

}  // namespace rtl::os
