// Shows one 16-bit integer reached through a pointer: `a` read by name and
// through `b`, a store through `b` that changes `a`, then `b` aimed at the
// first element of a heap block.
#include "UTypes.h"
#include "rtl.h"

TInt16 a;  // program-level, so it starts as 0

int main() {
  PInt16 b = nullptr;
  PBlock block = nullptr;

  // 1. Console program; run-time library ready.
  rtl::MarkConsoleProgram();
  rtl::Initialise();

  // 2.
  a = 45;
  b = &a;

  // 3.
  rtl::WriteLine("a: ", a, ", b^: ", *b);
  rtl::CheckInOut();

  // 4. `a` is not assigned by name: the store goes through `b`.
  *b = 90;

  // 5.
  rtl::WriteLine("a: ", a, ", b^: ", *b);
  rtl::CheckInOut();

  // 6.
  block = static_cast<PBlock>(rtl::AllocZeroed(sizeof(TBlock)));

  // 7.
  for (int i = 0; i <= kBlockLength - 1; ++i) {
    (*block)[i] = static_cast<TInt16>(i + 1234);
  }

  // 8.
  b = &(*block)[0];

  // 9.
  rtl::WriteLine("b^: ", *b);
  rtl::CheckInOut();

  // 10.
  rtl::Release(block);

  // 11.
  rtl::ReadLine();
  rtl::CheckInOut();

  // 12.
  rtl::EndProgram();
}
