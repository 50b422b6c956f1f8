// Shows one 16-bit integer reached through a pointer: `a` read by name and
// through `b`, a store through `b` that changes `a`, then `b` aimed at the
// first element of a heap block.
#include "UTypes.h"
#include "rtl.h"

TInt16 a;  // program-level, so it starts as 0

int main() {
  PInt16 b = nullptr;
  PBlock block = nullptr;

  // A console program: from here on an unhandled error is reported on
  // standard output and ends the run with status 1.
  rtl::MarkConsoleProgram();
  rtl::Initialise();

  // `a` is 45 and `b` holds its address.
  a = 45;
  b = &a;

  // First line: `a` by name, then through `b`. The check after each line
  // turns a failed write into EInOutError.
  rtl::WriteLine("a: ", a, ", b^: ", *b);
  rtl::CheckInOut();

  // `a` is not assigned by name: the store goes through `b`.
  *b = 90;

  // Second line: the store through `b` shows in `a`.
  rtl::WriteLine("a: ", a, ", b^: ", *b);
  rtl::CheckInOut();

  // A zero-filled heap block of 1000 integers (EOutOfMemory if there is none).
  block = static_cast<PBlock>(rtl::AllocZeroed(sizeof(TBlock)));

  // Element i holds i + 1234.
  for (int i = 0; i < kBlockLength; ++i) {
    (*block)[i] = static_cast<TInt16>(i + 1234);
  }

  // `b` leaves `a` for the block's first element.
  b = &(*block)[0];

  // Third line: element 0 through `b`, not `a`.
  rtl::WriteLine("b^: ", *b);
  rtl::CheckInOut();

  // Nothing reads through `b` after this.
  rtl::Release(block);

  // Wait for a line of input (Enter, or the end of input); what follows it
  // is left unread.
  rtl::ReadLine();
  rtl::CheckInOut();

  // Write out and close the standard channels, then end: status 0, or 1 when
  // the output could not be written out.
  rtl::EndProgram();
}
