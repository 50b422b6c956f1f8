// The types and calling convention of the console library's functions, as
// Kernel32 declares them. Moravane's run-time declares its external functions
// with these on Linux.
#pragma once

#include <cstddef>
#include <cstdint>

// Linux has one calling convention.
#define WINAPI

namespace kernel32 {

using BOOL = std::int32_t;
using DWORD = std::uint32_t;
using HANDLE = void*;
using SIZE_T = std::size_t;

}  // namespace kernel32
