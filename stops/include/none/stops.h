// Stops where no page steps through the program: they cost nothing.
#pragma once

#include <cstddef>

#define MAKES_STOP
#define INLINE_STOP

namespace stops {

template <typename... Args>
inline void At(const char* /*call*/, Args... /*args*/) {}

inline void Given(const char* /*call*/, const void* /*address*/, std::size_t /*size*/) {}

}  // namespace stops
