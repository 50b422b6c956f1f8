// The system types of external declarations, as Win32 defines them. Spelled
// out rather than taken from <windows.h>, so that a module's own names do not
// meet its macros; the Windows build checks them against the headers.
#pragma once

#include <type_traits>

#define MODRTL_WINAPI __stdcall

namespace modrtl {

using Bool = int;
using Dword = unsigned long;
using Handle = void*;
using SizeT = std::conditional_t<sizeof(void*) == 8, unsigned long long, unsigned long>;

}  // namespace modrtl
