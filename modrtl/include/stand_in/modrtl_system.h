// The system types of external declarations, as the project's own console
// library (on Linux and in the browser) defines them.
#pragma once

#include "kernel32.h"

#define MODRTL_WINAPI WINAPI

namespace modrtl {

using Bool = kernel32::BOOL;
using Dword = kernel32::DWORD;
using Handle = kernel32::HANDLE;
using SizeT = kernel32::SIZE_T;

}  // namespace modrtl
