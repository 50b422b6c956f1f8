// ANSI conversion on Linux: ASCII stands for itself, anything else is "?".
#include "modrtl.h"

namespace modrtl {

AnsiString ToAnsi(const WideString& text) {
  AnsiString bytes(text.size(), '?');
  for (std::size_t i = 0; i < text.size(); ++i) {
    if (text[i] < 0x80) bytes[i] = static_cast<char>(text[i]);
  }
  return bytes;
}

WideString FromAnsi(const AnsiString& bytes) {
  WideString text(bytes.size(), u'?');
  for (std::size_t i = 0; i < bytes.size(); ++i) {
    if (static_cast<unsigned char>(bytes[i]) < 0x80) text[i] = static_cast<char16_t>(bytes[i]);
  }
  return text;
}

}  // namespace modrtl
