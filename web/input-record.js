// What a plain run's layer hooks answered (host.hooks() in page.js), kept
// so that the same run can be made again without the page: the stepping
// build, run after a trap to find its line, gets the very lines the program
// was given, and what it writes goes nowhere. Each hook's answers are kept
// in order; a promise's by what it settled to.
export class InputRecord {
  constructor() {
    this.answers = new Map();  // 'object.method' → [{ value, later }]
  }

  // The hooks, each method's answers kept as they come.
  recording(hooks) {
    this.answers.clear();
    return this.wrapped(hooks, (key, method, self) => (...args) => {
      const answers = this.answers.get(key) ?? [];
      this.answers.set(key, answers);
      const value = method.apply(self, args);
      if (value && typeof value.then === 'function') {
        const kept = { later: true, value: undefined };
        answers.push(kept);
        return value.then((settled) => {
          kept.value = settled;
          return settled;
        });
      }
      answers.push({ later: false, value });
      return value;
    });
  }

  // Hooks that give the answers kept, in the same order, doing nothing else;
  // past them, a read is the end of the input.
  replaying(hooks) {
    const next = new Map();
    return this.wrapped(hooks, (key) => () => {
      const answers = this.answers.get(key) ?? [];
      const index = next.get(key) ?? 0;
      next.set(key, index + 1);
      const answer = answers[Math.min(index, answers.length - 1)];
      if (!answer) return 0;
      if (!answer.later) return answer.value;
      return Promise.resolve(index < answers.length && answer.value !== undefined ? answer.value : new Uint8Array(0));
    });
  }

  wrapped(hooks, wrap) {
    return Object.fromEntries(Object.entries(hooks).map(([name, object]) => {
      if (typeof object !== 'object' || object === null) return [name, object];
      return [name, Object.fromEntries(Object.entries(object).map(([method, value]) =>
        [method, typeof value === 'function' ? wrap(`${name}.${method}`, value, object) : value]))];
    }));
  }
}
