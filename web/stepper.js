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
    Object.assign(this, { mode, target, resume: null, current: null, last: null, held: null, note: '' });
    // Every line run counts, stopped at or not, so that a stop's number is its place in any run.
    this.passed = 0;
    this.frames = [];
    this.globals = new Map();
    this.blocks = new Map();
    this.freed = [];
    this.freedShown = 0;  // blocks given back before the last stop kept
    this.handedOut = 0;
    this.calling = null;
    this.lines = new Set();
    this.records = [];
    this.list.clear();
    this.panel.clear();
    this.picture?.clear();
    this.sourceView.mark(0);
    this.sourceView.aim(mode === 'to-line' ? target : 0);
    return {
      enter: ({ function: name, lines }) => {
        this.frames.push({ name, variables: new Map() });
        for (const line of lines) this.lines.add(line);
      },
      leave: () => { this.frames.pop(); },
      variable: (variable) => {
        const key = `${variable.name}@${variable.address}`;
        if (variable.global) this.globals.set(key, variable);
        else this.frames.at(-1)?.variables.set(key, variable);
      },
      call: ({ callee }) => { this.calling = callee; },
      heap: ({ address, size }) => this.heap(address, size),
      line: ({ line, memory }) => this.stopAt(line, memory),
    };
  }

  // A block handed out (size > 0) or given back (size 0). Blocks handed out
  // before the program's own code made a call are its run-time's.
  heap(address, size) {
    if (size > 0) {
      if (this.calling) this.blocks.set(address, { number: ++this.handedOut, address, size, by: this.calling });
      return;
    }
    const block = this.blocks.get(address);
    if (!block) return;
    this.blocks.delete(address);
    this.freed.push({ ...block, by: this.calling });
  }

  stopAt(line, memory) {
    this.calling = null;
    const number = ++this.passed;
    if (this.mode === 'free') return undefined;
    this.memory = memory;
    const frame = this.frames.at(-1);
    const frames = this.frames.map((each, index) => ({ name: each.name, depth: this.frames.length - 1 - index }))
      .reverse();
    const record = { number, line, function: frame?.name, frames };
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
    this.sourceView.follow();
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
    const keep = (box, address, size) => {
      const key = `${box}@${address}`;
      const before = earlier?.get(key);
      regions.set(key, before && before.length === size && Stepper.same(memory, address, before)
        ? before : memory.slice(address, address + size));
    };
    for (const variable of variables) keep(variable.name, variable.address, variable.type?.size ?? 0);
    for (const block of blocks) keep(`heap${block.number}`, block.address, block.size);
    // A block given back: the first bytes its ghost shows; a literal: its text, for what is new.
    for (const gone of this.freed) keep('freed', gone.address, Math.min(gone.size, 16));
    (this.literals ?? []).forEach((literal, index) => keep(`text${index + 1}`, literal.address, literal.size));
    const facts = { variables, blocks, freed: this.freed.length, regions, before: this.last };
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

  rowsOf(record, { variables, blocks, freed, regions, before }) {
    const memory = this.memoryAt(record, regions);
    const earlier = (box, address) => before?.regions.get(`${box}@${address}`) ?? null;
    return Snapshot.read(memory, { variables, blocks, freed: this.freed.slice(0, freed), literals: this.literals ?? [] },
      earlier);
  }

  // The program's memory as it was at `record`: the live memory while the
  // program is held there; else a copy of it with that stop's bytes put back.
  memoryAt(record, regions) {
    if (record === this.held) return this.memory;
    if (this.scratch?.length !== this.memory.length) this.scratch = new Uint8Array(this.memory.length);
    this.scratch.set(this.memory);
    for (const [key, bytes] of regions) this.scratch.set(bytes, Number(key.slice(key.lastIndexOf('@') + 1)));
    return this.scratch;
  }

  static same(memory, address, bytes) {
    for (let index = 0; index < bytes.length; ++index) if (memory[address + index] !== bytes[index]) return false;
    return true;
  }

  // Every variable the program has now: the program-level ones, then each
  // frame's, the innermost first, each with its frame's depth (0: innermost)
  // and function. A name that is in two places keeps its plain form where the
  // source there would mean it (the innermost frame, else the program's); the
  // others say whose they are.
  variables() {
    const variables = [...this.globals.values()].map((variable) => ({ ...variable }));
    this.frames.forEach((frame, index) => {
      const depth = this.frames.length - 1 - index;
      for (const variable of frame.variables.values()) variables.push({ ...variable, frame: depth, function: frame.name });
    });
    const tally = (keys) => keys.reduce((counts, key) => counts.set(key, (counts.get(key) ?? 0) + 1), new Map());
    const names = tally(variables.map((variable) => variable.name));
    const meant = (variable) => variable.frame === 0 ||
      (variable.global && !variables.some((other) => other.frame === 0 && other.name === variable.name));
    const owner = (variable) => (variable.global ? 'program' : variable.function);
    const others = variables.filter((variable) => names.get(variable.name) > 1 && !meant(variable));
    // A function on the stack more than once (a recursion): its frames told apart by depth too.
    const owners = tally(others.map((variable) => `${variable.name} (${owner(variable)})`));
    for (const variable of others) {
      const whose = `${variable.name} (${owner(variable)})`;
      variable.name = owners.get(whose) > 1 ? `${variable.name} (${owner(variable)}, ${variable.frame})` : whose;
    }
    return [...variables.filter((variable) => variable.global),
      ...variables.filter((variable) => !variable.global).sort((left, right) => left.frame - right.frame)];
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
    this.held = null;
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
    this.held = null;
    this.mode = 'free';
    this.list.render(this.current);
    this.sourceView.mark(0);
    this.sourceView.aim(0);
  }
}
