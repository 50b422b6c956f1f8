// Shows one 16-bit integer under a second name without a pointer type: `a`
// and `b` are separate variables, and two-byte copies carry the value where
// a pointer would reach it. Writes into a console of its own.
#include "ModuleMoravane.h"

namespace ModuleMoravane {

void Main() {
  modrtl::Integer a = 0;
  modrtl::Integer b = 0;
  modrtl::WideString line;
  modrtl::IntegerArray array;
  modrtl::Integer index = 0;
  modrtl::FixedString1 key;
  Dword count = 0;
  Handle handle = nullptr;

  // 1.
  AllocConsole();

  // 2.
  a = 45;
  RtlMoveMemory(&b, &a, 2);

  // 3.
  line = u"a: " + modrtl::IntegerToText(a) + u", b: " + modrtl::IntegerToText(b) + modrtl::CrLf;
  handle = GetStdHandle(kStdOutputHandle);
  WriteConsoleA(handle, modrtl::ToAnsi(line).data(), modrtl::Len(line), &count, nullptr);

  // 4. `a` gets 90 only through the copy from `b`.
  b = 90;
  RtlMoveMemory(&a, &b, 2);

  // 5.
  line = u"a: " + modrtl::IntegerToText(a) + u", b: " + modrtl::IntegerToText(b) + modrtl::CrLf;
  handle = GetStdHandle(kStdOutputHandle);
  WriteConsoleA(handle, modrtl::ToAnsi(line).data(), modrtl::Len(line), &count, nullptr);

  // 6.
  array.Create(0, 999);

  // 7.
  for (index = 0; index <= 999; ++index) {
    array[index] = static_cast<modrtl::Integer>(index + 1234);
  }

  // 8.
  array.Lock();
  RtlMoveMemory(&b, array.ElementAddress(0), 2);
  array.Unlock();

  // 9.
  line = u"b: " + modrtl::IntegerToText(b) + modrtl::CrLf;
  handle = GetStdHandle(kStdOutputHandle);
  WriteConsoleA(handle, modrtl::ToAnsi(line).data(), modrtl::Len(line), &count, nullptr);

  // 10.
  array.Erase();

  // 11. Wait for Enter. A read that fails or brings no character leaves the
  // count at 0 and ends the wait too: with no console nothing else would.
  do {
    handle = GetStdHandle(kStdInputHandle);
    modrtl::AnsiString keyBuffer = modrtl::ToAnsi(key.Value());
    count = 0;
    ReadConsoleA(handle, keyBuffer.data(), 1, &count, nullptr);
    key = modrtl::FromAnsi(keyBuffer);
  } while (modrtl::Compare(key.Value(), modrtl::Cr) != 0 && count != 0);

  // 12.
  FreeConsole();
}

}  // namespace ModuleMoravane
