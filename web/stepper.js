// Holds a program's stepping build at its stops. The module tells the watch
// this makes (see begin) of each function of the program's file as it is
// entered and left, each variable as its declaration runs, each call the
// program makes, each block its heap hands out and takes back, and each
// line before it runs. At each line the stepper reads what the program holds
// (snapshot.js), keeps it as a stop passed, and holds the program there when
// it is to stop: at every line while stepping, at the chosen line while
// running to one, nowhere while running free.

import { Snapshot } from './snapshot.js';

export class Stepper {
  // onStopped(record) / onGoing(): the program has stopped at a stop / goes on;
  // onShown(record, announce): a stop is shown (see show).
  // picture: the memory's picture (memory-picture.js), drawn where the panel is shown.
  constructor({ sourceView, panel, list, picture }) {
    Object.assign(this, { sourceView, panel, list, picture });
    this.onStopped = () => {};
    this.onGoing = () => {};
    this.onShown = () => {};
    // What else follows the stop shown, as onShown does: (record, announce).
    this.viewers = [];
    this.resume = null;
    this.current = null;
    this.lines = new Set();
    this.earlier = false;  // a run without stops has started since this run's stops
    this.inSight = null;  // what must stay on screen when a stop is brought into sight (what holds Step)
  }

  // The watch a new run hands its stepping module, starting in `mode`
  // ('step', 'to-line' with the line `target`, or 'to-stop' with the stop's number).
  begin({ mode, target = 0 }) {
    Object.assign(this, { mode, target, resume: null, current: null, last: null, held: null, note: '', earlier: false });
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
    this.arounds = new Map();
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
        if (scopes && scopes !== this.scopes) Object.assign(this, { scopes, arounds: new Map() });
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
    const around = this.around(scope);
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

  // The part of a picture that shows what changed at its stop: the first box
  // marked changed or new, and within it the innermost such box (the cell
  // stored to, rather than its whole block, which may be taller than the
  // screen); else the picture's first box.
  static changedPart(picture) {
    const marked = [...(picture?.querySelectorAll('[data-changed]') ?? [])];
    if (marked.length === 0) return picture?.querySelector('[data-box]') ?? null;
    const within = (inner, outer) => {
      const [a, b] = [inner.getBoundingClientRect(), outer.getBoundingClientRect()];
      return a.top >= b.top && a.bottom <= b.bottom && a.left >= b.left && a.right <= b.right;
    };
    return marked.slice(1).reduce((part, box) => (within(box, part) ? box : part), marked[0]);
  }

  // A scope and the scopes it is in, known once for each scope.
  around(scope) {
    let around = this.arounds.get(scope);
    if (!around) {
      around = new Set();
      for (let each = scope; each >= 0 && !around.has(each); each = this.scopes[each] ?? -1) around.add(each);
      this.arounds.set(scope, around);
    }
    return around;
  }

  stopAt(line, scope, memory) {
    this.calling = null;
    const number = ++this.passed;
    if (this.mode === 'free') return undefined;
    this.memory = memory;
    const frame = this.frames.at(-1);
    if (frame) this.enterScope(frame, line, scope);
    const record = { number, line, function: frame?.name, frames: this.frameFacts(), literals: this.literals };
    this.keep(record, memory);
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
    this.held = record;
    this.sourceView.aim(0);
    this.show(record, true);
    this.onStopped(record);
    // On screen with Step: the marked line, then what changed in the picture.
    this.sourceView.follow({ keep: this.inSight, also: Stepper.changedPart(this.picture?.element) });
    return new Promise((resolve) => { this.resume = resolve; });
  }

  // What a stop keeps of the program cheaply, to be read in full (rows,
  // below) only when it is shown: the variables, the blocks, and the bytes of
  // each, those unchanged since the stop before shared with it.
  keep(record, memory) {
    const variables = this.variables();
    const blocks = [...this.blocks.values()];
    const earlier = this.last?.regions;
    const regions = new Map();
    const keep = (key, address, size) => {
      const before = earlier?.get(key);
      regions.set(key, before && before.address === address && before.bytes.length === size &&
        Stepper.same(memory, address, before.bytes) ? before : { address, bytes: memory.slice(address, address + size) });
    };
    for (const variable of variables) keep(variable.identity, variable.address, variable.type?.size ?? 0);
    for (const block of blocks) keep(`heap${block.number}@${block.address}`, block.address, block.size);
    // A block given back: the first bytes its ghost shows; a literal: its text, for what is new.
    for (const gone of this.freed) keep(`freed@${gone.address}`, gone.address, Math.min(gone.size, 16));
    this.literals.forEach((literal, index) => keep(`text${index + 1}@${literal.address}`, literal.address, literal.size));
    const facts = { variables, blocks, freed: this.freed.length, literals: this.literals, regions, before: this.last };
    let rows = null;
    // The stop's rows (snapshot.js), read the first time they are asked
    // for, what changed told from the stop before's bytes.
    Object.defineProperty(record, 'rows', {
      enumerable: true,
      get: () => {
        rows ??= this.rowsOf(record, facts);
        return rows;
      },
    });
    record.regions = regions;
  }

  // A stop's rows: what changed and what is new told from the same
  // variable (its declaration in its frame) or the same box at the same
  // place at the stop before.
  rowsOf(record, { variables, blocks, freed, literals, regions, before }) {
    const memory = this.memoryAt(record, regions);
    const earlier = (row) => before?.regions.get(row.identity ?? `${row.box}@${row.address}`)?.bytes ?? null;
    return Snapshot.read(memory, { variables, blocks, freed: this.freed.slice(0, freed), literals }, earlier);
  }

  // The program's memory as it was at `record`: the live memory while the
  // program is held there; else a copy of it with that stop's bytes put back.
  memoryAt(record, regions) {
    if (record === this.held) return this.memory;
    if (this.scratch?.length !== this.memory.length) this.scratch = new Uint8Array(this.memory.length);
    this.scratch.set(this.memory);
    for (const { address, bytes } of regions.values()) this.scratch.set(bytes, address);
    return this.scratch;
  }

  static same(memory, address, bytes) {
    for (let index = 0; index < bytes.length; ++index) if (memory[address + index] !== bytes[index]) return false;
    return true;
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

  // The stop's mark, memory and picture, as they were at it. A stop of a
  // stepped run before a run without stops has no picture: the picture would
  // not say which run it is of, the panel's heading does.
  show(record, announce) {
    this.sourceView.mark(record.line);
    this.panel.show(record, announce);
    if (this.earlier) this.picture?.clear();
    else this.picture?.show(record);
    this.list.render(record);
    this.onShown(record, announce);
    for (const viewer of this.viewers) viewer(record, announce);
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

  // A run without stops has started: what is shown is of the stepped run
  // before it, the picture taken away and no line marked.
  markEarlier() {
    this.earlier = true;
    this.panel.markEarlier();
    this.list.markEarlier();
    this.unshow();
  }

  // No stop shown: the program is past them all, running free or run again.
  unshow() {
    this.picture?.clear();
    this.sourceView.mark(0);
    this.list.render(null);
    this.onShown(null, false);
    for (const viewer of this.viewers) viewer(null, false);
  }

  // Lets the program go on: 'step' to its next line, 'to-line' to the line
  // `target`, 'to-stop' to the stop numbered `target`, 'free' to its end without stopping.
  go(mode, target = 0) {
    Object.assign(this, { mode, target, note: '' });
    this.sourceView.aim(mode === 'to-line' ? target : 0);
    if (mode === 'free') {
      // Past its stops for good (from a stop or from a wait for its input):
      // what it held at its last stop is no longer what it holds.
      this.current = null;
      this.panel.clear();
      this.unshow();
    }
    if (!this.resume) return;
    const resume = this.resume;
    this.resume = null;
    this.held = null;
    if (this.current) this.show(this.current, false);
    this.onGoing();
    resume();
  }

  get stopped() {
    return this.resume !== null;
  }

  // The run has ended: nothing holds it any more; what was passed stays
  // listed. A run that ended on the way to a stop it does not have shows its
  // last stop, the one its status names.
  end() {
    this.resume = null;
    const last = this.mode === 'to-stop' ? this.records.at(-1) : null;
    this.held = null;
    this.mode = 'free';
    if (last) {
      this.current = last;
      this.show(last, false);
    }
    this.list.render(this.current);
    this.sourceView.mark(0);
    this.sourceView.aim(0);
  }
}
