// Holds a program's stepping build at its stops. The module tells the watch
// this makes (see begin) of each function of the program's file as it is
// entered and left, each variable as its declaration runs, each call the
// program makes, each block its heap hands out and takes back, and each
// line before it runs. At each line the stepper reads what the program holds
// (snapshot.js), keeps it as a stop passed, and holds the program there when
// it is to stop: at every line while stepping, at the chosen line while
// running to one, nowhere while running free.
'use strict';

class Stepper {
  // onStopped(record) / onGoing(): the program has stopped at a stop / goes on;
  // onShown(record, announce): a stop is shown (see show).
  // picture: the memory's picture (memory-picture.js), drawn where the panel is shown.
  constructor({ sourceView, panel, list, picture }) {
    Object.assign(this, { sourceView, panel, list, picture });
    this.onStopped = () => {};
    this.onGoing = () => {};
    this.onShown = () => {};
    this.resume = null;
    this.current = null;
    this.lines = new Set();
  }

  // The watch a new run hands its stepping module, starting in `mode`
  // ('step', 'to-line' with the line `target`, or 'to-stop' with the stop's number).
  begin({ mode, target = 0 }) {
    Object.assign(this, { mode, target, resume: null, current: null, last: null, note: '' });
    // Every line run counts, stopped at or not, so that a stop's number is its place in any run.
    this.passed = 0;
    this.frames = [];
    this.framesEntered = 0;
    this.told = 0;  // declarations run, for each variable's identity
    this.globals = new Map();
    this.blocks = new Map();
    this.freed = [];
    this.freedShown = 0;  // blocks given back before the last stop kept
    this.handedOut = 0;
    this.calling = null;
    this.lines = new Set();
    this.scopes = [];
    this.literals = [];
    this.records = [];
    this.list.clear();
    this.panel.clear();
    this.picture?.clear();
    this.sourceView.mark(0);
    this.sourceView.aim(mode === 'to-line' ? target : 0);
    return {
      enter: ({ function: name, lines, scopes, literals }) => {
        this.frames.push({ name, id: ++this.framesEntered, calledFrom: this.calling?.line ?? null, variables: new Map() });
        for (const line of lines) this.lines.add(line);
        this.scopes = scopes ?? [];
        this.literals = literals ?? [];
      },
      leave: () => { this.frames.pop(); },
      variable: (variable) => {
        const key = `${variable.name}@${variable.address}`;
        // A local shows once its declaration's line has run (a parameter at once);
        // each declaration run is a new variable.
        const told = { ...variable, id: ++this.told, waiting: !variable.global && !variable.parameter };
        if (variable.global) this.globals.set(key, told);
        else this.frames.at(-1)?.variables.set(key, told);
      },
      call: ({ callee, line, type }) => { this.calling = { callee, line, type: type ?? null }; },
      heap: ({ address, size }) => this.heap(address, size),
      line: ({ line, scope, memory }) => this.stopAt(line, scope, memory),
    };
  }

  // A block handed out (size > 0) or given back (size 0). Blocks handed out
  // before the program's own code made a call are its run-time's. Each says
  // the call and line that handed it out (or gave it back) and the type the
  // program asked for, when the stepping build knows it.
  heap(address, size) {
    const calling = this.calling;
    if (size > 0) {
      if (calling) {
        this.blocks.set(address, { number: ++this.handedOut, address, size, by: calling.callee, type: calling.type,
          line: calling.line });
      }
      return;
    }
    const block = this.blocks.get(address);
    if (!block) return;
    this.blocks.delete(address);
    this.freed.push({ ...block, by: calling?.callee ?? null, line: calling?.line ?? null });
  }

  // Each stop's frame is told which scope it is in: its variables of scopes
  // left are gone (a loop's `i` after the loop), and those whose
  // declaration's line is this stop's wait for it to run.
  enterScope(frame, line, scope) {
    const around = new Set();
    for (let each = scope; each >= 0 && !around.has(each); each = this.scopes[each] ?? -1) around.add(each);
    for (const [key, variable] of frame.variables) {
      if (variable.scope !== undefined && variable.scope >= 0 && !around.has(variable.scope)) {
        frame.variables.delete(key);
      } else if (variable.waiting && !(variable.line === line && !variable.seen)) {
        variable.waiting = false;
      } else if (variable.waiting) {
        variable.seen = true;
      }
    }
  }

  stopAt(line, scope, memory) {
    this.calling = null;
    const number = ++this.passed;
    if (this.mode === 'free') return undefined;
    const frame = this.frames.at(-1);
    if (frame) this.enterScope(frame, line, scope);
    const variables = this.variables();
    const rows = Snapshot.read(memory, variables, [...this.blocks.values()], this.freed);
    // A row is the same as one at the stop before when it is of the same
    // declaration in the same frame (a variable), else at the same place.
    const identities = new Map(variables.map((variable) => [Stepper.placeOf(variable), variable.identity]));
    const identity = (row) => identities.get(Stepper.placeOf(row)) ?? `${row.group} ${row.name}@${row.address}`;
    const before = new Map((this.last?.rows ?? []).map((row) => [row.identity, row]));
    for (const row of rows) {
      row.identity = identity(row);
      const earlier = before.get(row.identity);
      row.fresh = !earlier;
      row.changed = earlier && earlier.bytes.length === row.bytes.length
        ? [...row.bytes].flatMap((byte, index) => (byte !== earlier.bytes[index] ? [index] : [])) : [];
    }
    const record = { number, line, function: frame?.name, frames: this.frameFacts(), rows, literals: this.literals };
    record.givenBack = this.freed.slice(this.freedShown);
    this.freedShown = this.freed.length;
    this.records.push(record);
    this.list.add(record);
    this.last = record;

    if (this.mode === 'to-line' && !this.lines.has(this.target)) {
      this.note = `Line ${this.target} has no code that runs: stopped at the first line that does.`;
      this.mode = 'step';
    }
    if (this.mode === 'to-line' && line !== this.target) return undefined;
    if (this.mode === 'to-stop') {
      if (number < this.target) return undefined;
      this.note = `This is stop ${number}, the stop the link names.`;
    }
    this.mode = 'step';
    this.current = record;
    this.sourceView.aim(0);
    this.show(record, true);
    this.onStopped(record);
    this.sourceView.follow();
    return new Promise((resolve) => { this.resume = resolve; });
  }

  // Every variable the program has now: the program-level ones, then each
  // frame's, the innermost first, each with its frame's depth (0: innermost)
  // and function, named as the source names it, and its identity: its
  // frame's and its declaration's.
  variables() {
    const variables = [...this.globals.values()].map((variable) => ({ ...variable, identity: `global ${variable.id}` }));
    for (let index = this.frames.length - 1; index >= 0; --index) {
      const frame = this.frames[index];
      const depth = this.frames.length - 1 - index;
      for (const variable of frame.variables.values()) {
        if (variable.waiting) continue;
        variables.push({ ...variable, frame: depth, function: frame.name, identity: `frame ${frame.id} ${variable.id}` });
      }
    }
    return variables;
  }

  // What tells a variable's row apart from every other's at one stop.
  static placeOf({ frame, name, address }) {
    return `${frame ?? 'global'} ${name}@${address}`;
  }

  // The frames on the call stack, the innermost first: { depth (0:
  // innermost), function, name (the same), calledFrom (the line of the
  // call; null for the first), recursion (1 for the function's first frame
  // on the stack, 2 for the next ...), calls (its frames on the stack) }.
  frameFacts() {
    const seen = new Map();
    const facts = this.frames.map((frame, index) => {
      const recursion = (seen.get(frame.name) ?? 0) + 1;
      seen.set(frame.name, recursion);
      return { depth: this.frames.length - 1 - index, function: frame.name, name: frame.name,
        calledFrom: frame.calledFrom, recursion };
    });
    for (const fact of facts) fact.calls = seen.get(fact.function);
    return facts.reverse();
  }

  // The title of a frame's group, as the panel and the picture show it:
  // "Variables of main", "Variables of Dive, called from line 12", and for a
  // function on the stack more than once "Variables of Dive, depth 3, called
  // from line 12".
  static frameTitle({ function: name, calledFrom, recursion, calls }) {
    const depth = calls > 1 ? `, depth ${recursion}` : '';
    const from = calledFrom ? `, called from line ${calledFrom}` : '';
    return `Variables of ${name ?? 'the program'}${depth}${from}`;
  }

  // The stop's mark, memory and picture, as they were at it.
  show(record, announce) {
    this.sourceView.mark(record.line);
    this.panel.show(record, announce);
    this.picture?.show(record);
    this.list.render(record);
    this.onShown(record, announce);
  }

  // Whether a line can be run to: unknown (true) until the module has said
  // which lines have code.
  canStopAt(line) {
    return this.lines.size === 0 || this.lines.has(line);
  }

  // The last stop at `line` if the line cannot come again in this run, else
  // null: it was passed in the one function open, and is not in a loop the
  // program is still going round (a loop is known once a line comes round).
  passedStop(line) {
    if (!this.stopped || this.frames.length !== 1) return null;
    const last = this.records.findLast((record) => record.line === line);
    if (!last || last.function !== this.frames[0].name || this.list.openLoop().has(line)) return null;
    return last;
  }

  // A run without stops has started: what is shown is of the stepped run before it.
  markEarlier() {
    this.panel.markEarlier();
    this.list.markEarlier();
  }

  // Lets the program go on: 'step' to its next line, 'to-line' to the line
  // `target`, 'to-stop' to the stop numbered `target`, 'free' to its end without stopping.
  go(mode, target = 0) {
    Object.assign(this, { mode, target, note: '' });
    this.sourceView.aim(mode === 'to-line' ? target : 0);
    if (!this.resume) return;
    const resume = this.resume;
    this.resume = null;
    if (this.current) this.show(this.current, false);
    this.onGoing();
    resume();
  }

  get stopped() {
    return this.resume !== null;
  }

  // The run has ended: nothing holds it any more; what was passed stays listed.
  end() {
    this.resume = null;
    this.mode = 'free';
    this.list.render(this.current);
    this.sourceView.mark(0);
    this.sourceView.aim(0);
  }
}
