// The system types of external declarations, as the Linux console stand-in
// defines them.
#pragma once

#include <cstddef>
#include <cstdint>

#define MODRTL_WINAPI

namespace modrtl {

using Bool = std::int32_t;
using Dword = std::uint32_t;
using Handle = void*;
using SizeT = std::size_t;

}  // namespace modrtl
