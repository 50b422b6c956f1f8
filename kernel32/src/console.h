// The console library's inside: where its console lives is the back end's
// (src/unix/terminal.cpp: the controlling terminal; src/web/window.cpp: a
// window on the page); handles, the line handed out a piece at a time and the
// functions' results are src/console.cpp's, the same everywhere.
#pragma once

#include <cstddef>

#include "kernel32.h"

namespace kernel32::device {

// Each returns 0 or an errno code.
// Gives the process its console.
int Open();
void Close();
// Writes all of it; `written` is how much went out, also on failure.
int Write(const char* bytes, std::size_t size, std::size_t& written);
// Waits until the user ends a line and gives it, its end made CR LF, cut at
// `capacity` bytes; EIO when input ended before anything came.
int ReadLine(char* line, std::size_t capacity, std::size_t& length);

}  // namespace kernel32::device

// The functions the library exports, under Kernel32's names.
extern "C" {
kernel32::BOOL WINAPI AllocConsole();
kernel32::BOOL WINAPI FreeConsole();
kernel32::HANDLE WINAPI GetStdHandle(kernel32::DWORD which);
kernel32::BOOL WINAPI WriteConsoleA(kernel32::HANDLE handle, const void* buffer, kernel32::DWORD length,
                                    kernel32::DWORD* written, void* reserved);
kernel32::BOOL WINAPI ReadConsoleA(kernel32::HANDLE handle, void* buffer, kernel32::DWORD length, kernel32::DWORD* read,
                                   void* reserved);
void WINAPI RtlMoveMemory(void* destination, const void* source, kernel32::SIZE_T length);
}
