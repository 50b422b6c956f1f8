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

  // A console of its own: the program starts without one.
  AllocConsole();

  // `b` gets `a`'s 45 by a two-byte copy, where a pointer would point at `a`.
  a = 45;
  RtlMoveMemory(&b, &a, 2);

  // First line, in the ANSI code page, to the console's output. No result of
  // a console call is examined: a failed write does not stop the program.
  line = u"a: " + modrtl::IntegerToText(a) + u", b: " + modrtl::IntegerToText(b) + modrtl::CrLf;
  handle = GetStdHandle(kStdOutputHandle);
  WriteConsoleA(handle, modrtl::ToAnsi(line).data(), modrtl::Len(line), &count, nullptr);

  // `a` gets 90 only through the copy from `b`.
  b = 90;
  RtlMoveMemory(&a, &b, 2);

  // Second line: 90 reached `a` by the copy.
  line = u"a: " + modrtl::IntegerToText(a) + u", b: " + modrtl::IntegerToText(b) + modrtl::CrLf;
  handle = GetStdHandle(kStdOutputHandle);
  WriteConsoleA(handle, modrtl::ToAnsi(line).data(), modrtl::Len(line), &count, nullptr);

  // A zero-filled array, indices 0 to 999.
  array.Create(0, 999);

  // Element i holds i + 1234.
  for (index = 0; index <= 999; ++index) {
    array[index] = static_cast<modrtl::Integer>(index + 1234);
  }

  // `b` gets element 0 by a copy; the storage stays in place while its address is out.
  array.Lock();
  RtlMoveMemory(&b, array.ElementAddress(0), 2);
  array.Unlock();

  // Third line: `b` now holds element 0's 1234.
  line = u"b: " + modrtl::IntegerToText(b) + modrtl::CrLf;
  handle = GetStdHandle(kStdOutputHandle);
  WriteConsoleA(handle, modrtl::ToAnsi(line).data(), modrtl::Len(line), &count, nullptr);

  // The array is released before the wait.
  array.Erase();

  // Wait for Enter, one character at a time. A read that fails or brings no character leaves the
  // count at 0 and ends the wait too: with no console nothing else would.
  do {
    handle = GetStdHandle(kStdInputHandle);
    modrtl::AnsiString keyBuffer = modrtl::ToAnsi(key.Value());
    count = 0;
    ReadConsoleA(handle, keyBuffer.data(), 1, &count, nullptr);
    key = modrtl::FromAnsi(keyBuffer);
  } while (modrtl::Compare(key.Value(), modrtl::Cr) != 0 && count != 0);

  // Give the console back; the run-time library ends the process.
  FreeConsole();
}

}  // namespace ModuleMoravane
