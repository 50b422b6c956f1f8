// ANSI conversion on Windows: the process's ANSI code page.
#include <windows.h>

#include "modrtl.h"

namespace modrtl {

AnsiString ToAnsi(const WideString& text) {
  if (text.empty()) return {};
  const auto* wide = reinterpret_cast<const wchar_t*>(text.data());
  const int length = static_cast<int>(text.size());
  AnsiString bytes(static_cast<std::size_t>(WideCharToMultiByte(CP_ACP, 0, wide, length, nullptr, 0, nullptr, nullptr)),
                   '\0');
  WideCharToMultiByte(CP_ACP, 0, wide, length, bytes.data(), static_cast<int>(bytes.size()), nullptr, nullptr);
  return bytes;
}

WideString FromAnsi(const AnsiString& bytes) {
  if (bytes.empty()) return {};
  const int length = static_cast<int>(bytes.size());
  WideString text(static_cast<std::size_t>(MultiByteToWideChar(CP_ACP, 0, bytes.data(), length, nullptr, 0)), u'\0');
  MultiByteToWideChar(CP_ACP, 0, bytes.data(), length, reinterpret_cast<wchar_t*>(text.data()),
                      static_cast<int>(text.size()));
  return text;
}

}  // namespace modrtl
