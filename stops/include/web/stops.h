// Stops in the browser: each call a program makes into its run-time or
// console library tells the page (Module.watch, web/stops.js) where the
// program is and what the call was given, and the page may hold the program
// there until it lets it go on.
#pragma once

#include <cstddef>
#include <cstdint>
#include <type_traits>

// A function that makes a stop has no line information of its own: inlined,
// its stop's call carries the line of the program's call to it, and out of
// line its frame is left to the caller's, which has that line.
#define MAKES_STOP __attribute__((nodebug))
// A thin inline function that makes a stop, always inlined into the
// program's function that calls it: the stop is made from there, and the
// wait it may become adds no function of its own to suspend.
#define INLINE_STOP __attribute__((always_inline, nodebug))

extern "C" {
// The stop's call: its name, how many arguments it has, and the first five.
// Handed over in memory, so that the call to stops_at has no operands of
// its own: the line information of operands that the optimiser shares
// between calls would otherwise stand in for the call's.
inline std::int32_t stops_call[7];
void stops_at();
void stops_given(const char* call, const void* address, std::uint32_t size);
}

namespace stops {

template <typename Value>
std::int32_t Number(Value value) {
  if constexpr (std::is_pointer_v<Value>) {
    return static_cast<std::int32_t>(reinterpret_cast<std::uintptr_t>(value));
  } else if constexpr (std::is_null_pointer_v<Value>) {
    return 0;
  } else {
    return static_cast<std::int32_t>(value);
  }
}

// A stop: the call named `call`, as the program writes it, is about to run
// with these arguments. Always inline, so that the stop is made from the
// function that makes the call.
template <typename... Args>
__attribute__((always_inline, nodebug)) inline void At(const char* call, Args... args) {
  static_assert(sizeof...(Args) <= 5, "a stop hands over at most five arguments");
  const std::int32_t numbers[] = {Number(call), sizeof...(Args), Number(args)...};
  for (std::size_t i = 0; i < sizeof numbers / sizeof numbers[0]; ++i) stops_call[i] = numbers[i];
  stops_at();
}

// A call has handed out (size > 0), or is giving back (size 0), memory at `address`.
__attribute__((always_inline, nodebug)) inline void Given(const char* call, const void* address, std::size_t size) {
  stops_given(call, address, static_cast<std::uint32_t>(size));
}

}  // namespace stops
