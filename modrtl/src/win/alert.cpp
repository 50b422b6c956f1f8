// Run-time errors on Windows: a windowed program has no standard error its
// user can see, so the message also shows in a message box titled with the
// program's name. A console program's user reads standard error, and a box
// there would only stop scripts that run it.
#include "../alert.h"

#include <windows.h>

namespace modrtl {
namespace {

bool IsWindowedProgram() {
  const auto* image = reinterpret_cast<const unsigned char*>(GetModuleHandleW(nullptr));
  const auto* dos = reinterpret_cast<const IMAGE_DOS_HEADER*>(image);
  const auto* headers = reinterpret_cast<const IMAGE_NT_HEADERS*>(image + dos->e_lfanew);
  return headers->OptionalHeader.Subsystem == IMAGE_SUBSYSTEM_WINDOWS_GUI;
}

// The program's file name without its folder and extension, e.g. "Moravane".
void ProgramName(wchar_t* name, DWORD size) {
  wchar_t path[MAX_PATH];
  const DWORD length = GetModuleFileNameW(nullptr, path, MAX_PATH);
  DWORD start = 0;
  DWORD end = length < MAX_PATH ? length : 0;
  for (DWORD i = 0; i < end; ++i) {
    if (path[i] == L'\\' || path[i] == L'/') start = i + 1;
  }
  for (DWORD i = end; i > start; --i) {
    if (path[i - 1] == L'.') {
      end = i - 1;
      break;
    }
  }
  DWORD copied = 0;
  for (DWORD i = start; i < end && copied + 1 < size; ++i) name[copied++] = path[i];
  name[copied] = L'\0';
}

}  // namespace

void AlertUser(const char* message) {
  if (!IsWindowedProgram()) return;
  wchar_t title[MAX_PATH];
  ProgramName(title, MAX_PATH);
  wchar_t text[1024];
  if (MultiByteToWideChar(CP_ACP, 0, message, -1, text, 1024) == 0) text[0] = L'\0';
  MessageBoxW(nullptr, text, title, MB_OK | MB_ICONERROR);
}

}  // namespace modrtl
