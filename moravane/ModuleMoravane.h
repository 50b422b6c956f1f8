// ModuleMoravane: the external declarations and the start procedure.
#pragma once

#include "modrtl.h"

namespace ModuleMoravane {

using modrtl::Bool;
using modrtl::Dword;
using modrtl::External;
using modrtl::Handle;
using modrtl::SizeT;

constexpr Dword kStdInputHandle = static_cast<Dword>(-10);
constexpr Dword kStdOutputHandle = static_cast<Dword>(-11);

// Bound by name at the first call; none of them is imported by the program.
inline External<Bool(MODRTL_WINAPI*)()> AllocConsole{"Kernel32", "AllocConsole"};
inline External<Bool(MODRTL_WINAPI*)()> FreeConsole{"Kernel32", "FreeConsole"};
inline External<Handle(MODRTL_WINAPI*)(Dword)> GetStdHandle{"Kernel32", "GetStdHandle"};
inline External<Bool(MODRTL_WINAPI*)(Handle, const void*, Dword, Dword*, void*)> WriteConsoleA{"Kernel32",
                                                                                               "WriteConsoleA"};
inline External<Bool(MODRTL_WINAPI*)(Handle, void*, Dword, Dword*, void*)> ReadConsoleA{"Kernel32", "ReadConsoleA"};
inline External<void(MODRTL_WINAPI*)(void*, const void*, SizeT)> RtlMoveMemory{"Kernel32", "RtlMoveMemory"};

void Main();

}  // namespace ModuleMoravane
