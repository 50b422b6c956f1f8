// Library names, as the back ends that bind external functions compare them:
// ASCII, and, as on Windows, without regard to case.
#pragma once

namespace modrtl {

inline char LowerAscii(char c) { return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c; }

inline bool SameLibraryName(const char* left, const char* right) {
  for (; *left != '\0' && LowerAscii(*left) == LowerAscii(*right); ++left, ++right) {
  }
  return LowerAscii(*left) == LowerAscii(*right);
}

}  // namespace modrtl
