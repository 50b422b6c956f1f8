// What ended a program's module when it stopped without an exit: the
// WebAssembly trap or the abort it threw, as a Linux shell would report the
// signal (its status, 128 + the signal's number) and in words a learner
// reads. The page bundle carries it, for a plain Run has no stepping code.
const TRAPS = [
  { pattern: /divide by zero|remainder by zero/i, status: 136, words: 'divided an integer by zero' },
  { pattern: /integer overflow|divide result unrepresentable/i, status: 136,
    words: 'divided the smallest integer by -1, which overflows' },
  { pattern: /call stack|too much recursion/i, status: 139, words: 'ran out of stack' },
  { pattern: /null function|signature mismatch|table index/i, status: 139,
    words: 'called through a pointer that is no function' },
  { pattern: /out of bounds/i, status: 139, words: 'used memory outside its own' },
  { pattern: /unreachable/i, status: 132, words: 'ran into code that cannot be reached' },
  { pattern: /^Aborted|abort/i, status: 134, words: 'was aborted' },
];

export class Trap {
  // { status, words } for what the module threw, or null when it was no trap
  // of the program's (a page side that failed the run).
  static of(error) {
    const message = String(error?.message ?? error ?? '');
    const trap = error instanceof WebAssembly.RuntimeError || error instanceof RangeError || /^Aborted/.test(message)
      ? TRAPS.find((each) => each.pattern.test(message)) : null;
    return trap ? { status: trap.status, words: trap.words } : null;
  }

  // Why a run could not go on, never empty.
  static reason(error) {
    const message = String(error?.message ?? error ?? '').trim();
    return message || 'the run stopped without saying why';
  }
}
