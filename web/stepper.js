// Holds a program's stepping build at its stops. The module tells the watch
// this makes (see begin) of each function of the program's file as it is
// entered and left, each variable as its declaration runs, each call the
// program makes, each block its heap hands out and takes back, and each
// line before it runs. At each line the stepper reads what the program holds
// (snapshot.js), keeps it as a stop passed, and holds the program there when
// it is to stop: at every line while stepping, at the chosen line while
// running to one, nowhere while running free.

import { Snapshot } from './snapshot.js';
import { Values } from './values.js';

// Each stop's rows, once read: record → rows.
const rowsRead = new WeakMap();
// The stops whose bytes were last put together from the changes they kept
// (Stepper.regionsOf): record → regions, the latest REGIONS_MADE.
const REGIONS_MADE = 4;
const regionsMade = new WeakMap();
const regionsMadeOrder = [];
const blockKeys = new WeakMap();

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
    this.shown = null;  // the stop shown
    this.fileLines = new Map();
    this.earlier = false;  // a run without stops has started since this run's stops
    this.inSight = null;  // what must stay on screen when a stop is brought into sight (what holds Step)
    this.paused = false;  // held at a pause on the way to a line, not at it
    this.sinceGo = 0;  // stops passed on the way to a line since it last went on
  }

  // The watch a new run hands its stepping module, starting in `mode`
  // ('step', 'to-line' with the line `target` of `file` (the first file when
  // not given), or 'to-stop' with the stop's number).
  begin({ mode, target = 0, file = null }) {
    Object.assign(this, { mode, target, resume: null, current: null, last: null, held: null, note: '', earlier: false,
      paused: false, sinceGo: 0 });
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
    this.returning = null;
    this.fileLines = new Map();
    this.scopes = [];
    this.arounds = new WeakMap();
    this.literals = [];
    this.literalsTold = new Set();
    this.records = [];
    this.liveRegions = new Map();  // the bytes of each variable and block as at the last stop kept
    this.stamps = 0;  // stops kept
    this.lastKept = null;
    this.blockList = null;  // the blocks held, as a list shared by the stops until one is handed out or given back
    this.shown = null;
    this.list.clear();
    this.panel.clear();
    this.picture?.clear();
    this.sourceView.mark(0);
    this.targetFile = mode === 'to-line' ? (file ?? this.firstFile) : null;
    this.sourceView.aim(mode === 'to-line' ? target : 0, this.targetFile);
    return {
      enter: (entered) => this.enter(entered),
      returned: ({ address, type, memory }) => { this.returning = { type, text: Values.read(memory, address, type) }; },
      leave: () => this.leave(),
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
      line: ({ line, scope, file, memory, again }) => this.stopAt(line, scope, memory, file, again),
    };
  }

  // A function starts: its frame, with its file and its compile unit's
  // scopes and files (each unit numbers its own), and the lines of each file
  // that have a stop.
  enter({ function: name, file, lines, scopes, literals, files, scopeFiles }) {
    const caller = this.frames.at(-1);
    this.frames.push({
      name, id: ++this.framesEntered, calledFrom: this.calling?.line ?? null, calledIn: caller?.at ?? null,
      file: file ?? null, at: file ?? null, scopes: scopes ?? this.scopes, files: files ?? [], scopeFiles: scopeFiles ?? [],
      variables: new Map(), returned: null,
    });
    for (const { name: each, lines: its } of files ?? [{ name: file, lines }]) {
      const known = this.linesIn(each);
      for (const line of its ?? []) known.add(line);
    }
    if (!files) for (const line of lines ?? []) this.linesIn(file).add(line);
    if (scopes) this.scopes = scopes;
    // Each compile unit tells its own literals: all of them are the program's,
    // numbered in the order they were first told.
    const added = (literals ?? []).filter((literal) => !this.literalsTold.has(literal.address));
    for (const literal of added) this.literalsTold.add(literal.address);
    if (added.length > 0) this.literals = [...this.literals, ...added];
  }

  // A function returns: the value it returned, if it told one, kept on its
  // caller's frame for the next stop ("depth returned 3").
  leave() {
    const frame = this.frames.pop();
    const caller = this.frames.at(-1);
    if (caller && frame && this.returning) caller.returned = { callee: frame.name, text: this.returning.text };
    this.returning = null;
  }

  // The lines of a file (by its name) that have a stop, as far as the run has told them.
  linesIn(file) {
    const key = file ?? this.firstFile;
    if (!this.fileLines.has(key)) this.fileLines.set(key, new Set());
    return this.fileLines.get(key);
  }

  // The file the source view shows first: the program's first source.
  get firstFile() {
    return this.sourceView.firstFile ?? null;
  }

  // The lines of the first file that have a stop.
  get lines() {
    return this.linesIn(this.firstFile);
  }

  // A block handed out (size > 0) or given back (size 0). Blocks handed out
  // before the program's own code made a call are its run-time's. Each says
  // the call and line that handed it out (or gave it back) and the type the
  // program asked for, when the stepping build knows it.
  heap(address, size) {
    const calling = this.calling;
    this.blockList = null;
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
    const around = this.around(scope, frame.scopes);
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

  // A member function's object that is a variable whose declaration is
  // still running (`Rect box(2, 3);`, its constructor called) is shown from
  // then on, so that `this` points at it.
  showConstructed(frame, memory) {
    const self = [...frame.variables.values()].find((variable) => variable.parameter && variable.name === 'this');
    if (!self) return;
    const held = Values.address(memory, self.address);
    for (const outer of this.frames) {
      for (const variable of outer.variables.values()) {
        if (variable.waiting && held >= variable.address && held < variable.address + (variable.type?.size ?? 0)) {
          variable.waiting = false;
        }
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

  // A scope and the scopes it is in, known once for each scope of each
  // compile unit (`scopes`, its table of enclosing scopes).
  around(scope, scopes = this.scopes) {
    if (!this.arounds.has(scopes)) this.arounds.set(scopes, new Map());
    const known = this.arounds.get(scopes);
    let around = known.get(scope);
    if (!around) {
      around = new Set();
      for (let each = scope; each >= 0 && !around.has(each); each = scopes[each] ?? -1) around.add(each);
      known.set(scope, around);
    }
    return around;
  }

  // `again`: the line running now stopped at once more (a fault said at it),
  // its variables in scope as they were.
  stopAt(line, scope, memory, told = null, again = false) {
    this.calling = null;
    const number = ++this.passed;
    const frame = this.frames.at(-1);
    // What is in scope is followed at every line, stopped at or not, so that
    // a stop after a run without stops (a fault's) shows each frame's variables.
    if (frame && !again) {
      this.enterScope(frame, line, scope);
      frame.at = Stepper.fileAt(frame, scope, told);
    }
    if (this.mode === 'free') return undefined;
    this.memory = memory;
    if (frame) this.showConstructed(frame, memory);
    const file = frame?.at ?? this.firstFile;
    const record = { number, line, file, function: frame?.name, frames: this.frameFacts(), literals: this.literals };
    // A value returned is said at the stop after the return only.
    for (const each of this.frames) each.returned = null;
    this.keep(record, memory);
    record.givenBack = this.freed.slice(this.freedShown);
    this.freedShown = this.freed.length;
    this.records.push(record);
    this.list.add(record);
    this.last = record;

    // A line of a file none of whose functions has run yet may still have code.
    const targetLines = this.mode === 'to-line' ? this.linesIn(this.targetFile) : null;
    if (this.mode === 'to-line' && targetLines.size > 0 && !targetLines.has(this.target)) {
      this.note = `Line ${this.target} has no code that runs: stopped at the first line that does.`;
      this.mode = 'step';
    }
    // On the way to a line: every so many stops passed without it, a pause,
    // from which the run goes on to it (go) or stays where it is (settle).
    const pausing = this.mode === 'to-line' && (line !== this.target || file !== this.targetFile) && ++this.sinceGo >= Stepper.PAUSE_AFTER;
    if (pausing) {
      this.paused = true;
      this.note = `Line ${this.target} not reached in ${Stepper.PAUSE_AFTER.toLocaleString('en')} stops: ` +
        'paused here. Go on runs on to it; Stop stays here.';
    } else {
      if (this.mode === 'to-line' && (line !== this.target || file !== this.targetFile)) return undefined;
      if (this.mode === 'to-stop') {
        if (number < this.target) return undefined;
        this.note = `This is stop ${number}, the stop the link names.`;
      }
      this.mode = 'step';
    }
    this.current = record;
    this.held = record;
    if (!pausing) this.sourceView.aim(0);
    // Held from here on, so that what is told of the stop finds the program stopped.
    const held = new Promise((resolve) => { this.resume = resolve; });
    this.show(record, true, false);
    this.onStopped(record);
    // On screen with Step: the marked line, then what changed in the picture,
    // measured once all that the stop changes is on the page (one layout).
    this.sourceView.revealMarked();
    this.sourceView.follow({ keep: this.inSight, also: Stepper.changedPart(this.picture?.element) });
    return held;
  }

  // The file a line of `frame` in `scope` is in: the one the module told
  // (`told`), else the one its scope is in, else its function's.
  static fileAt(frame, scope, told = null) {
    return told ?? frame.files[frame.scopeFiles[scope]]?.name ?? frame.file;
  }

  // What a stop keeps of the program cheaply, to be read in full (rows,
  // below) only when it is shown: the variables, the blocks, and the bytes of
  // each, those unchanged since the stop before shared with it. A stop keeps
  // only the bytes that changed since the stop kept before it (and every
  // REGIONS_WHOLE stops all of them), so that a run of a hundred thousand
  // stops over a thousand blocks holds what changed, not a copy of every
  // block's place at every stop.
  keep(record, memory) {
    const variables = this.variables();
    this.blockList ??= [...this.blocks.values()];
    const blocks = this.blockList;
    const live = this.liveRegions;
    const held = live.size;
    const changed = new Map();
    // Each region this stop has is marked with the stop's stamp; those of the stop before left unmarked are gone.
    const stamp = ++this.stamps;
    let kept = 0;
    const keep = (key, address, size) => {
      const before = live.get(key);
      if (before && before.stamp !== stamp) kept += 1;
      if (before && before.address === address && before.bytes.length === size && Stepper.same(memory, address, before.bytes)) {
        before.stamp = stamp;
        return;
      }
      const region = { address, bytes: memory.slice(address, address + size), stamp };
      changed.set(key, region);
      live.set(key, region);
    };
    for (const variable of variables) keep(variable.identity, variable.address, variable.type?.size ?? 0);
    for (const block of blocks) keep(Stepper.blockKey(block), block.address, block.size);
    // A block given back: the first bytes its ghost shows; a literal: its text, for what is new.
    for (const gone of this.freed) keep(`freed@${gone.address}`, gone.address, Math.min(gone.size, 16));
    this.literals.forEach((literal, index) => keep(`text${index + 1}@${literal.address}`, literal.address, literal.size));
    // What the stop before had and this one has not (a variable out of scope, a block given back).
    const removed = [];
    if (kept < held) {
      for (const [key, region] of live) {
        if (region.stamp !== stamp) {
          removed.push(key);
          live.delete(key);
        }
      }
    }
    const base = this.lastKept;
    const whole = !base || base.regionsKept.since >= Stepper.REGIONS_WHOLE - 1;
    record.regionsKept = whole ? { whole: new Map(live), since: 0 }
      : { base, changed, removed, since: base.regionsKept.since + 1 };
    this.lastKept = record;
    Object.defineProperty(record, 'regions', { configurable: true, get: () => Stepper.regionsOf(record) });
    const facts = { variables, blocks, freed: this.freed.length, literals: this.literals, before: this.last };
    // The stop's rows (snapshot.js), read the first time they are asked
    // for, what changed told from the stop before's bytes.
    Object.defineProperty(record, 'rows', {
      enumerable: true,
      get: () => {
        if (!rowsRead.has(record)) rowsRead.set(record, this.rowsOf(record, facts));
        return rowsRead.get(record);
      },
    });
  }

  // A stop's bytes of each variable and block, key → { address, bytes }: those
  // it kept whole, or the last whole ones before it with the changes since
  // put in, the last few made kept for the stops read next to them.
  static regionsOf(record) {
    const kept = record.regionsKept;
    if (kept.whole) return kept.whole;
    let regions = regionsMade.get(record);
    if (regions) return regions;
    const since = [];
    let at = record;
    for (; !at.regionsKept.whole && !regionsMade.has(at); at = at.regionsKept.base) since.push(at.regionsKept);
    regions = new Map(at.regionsKept.whole ?? regionsMade.get(at));
    for (const { changed, removed } of since.reverse()) {
      for (const key of removed) regions.delete(key);
      for (const [key, region] of changed) regions.set(key, region);
    }
    regionsMade.set(record, regions);
    regionsMadeOrder.push(record);
    if (regionsMadeOrder.length > REGIONS_MADE) regionsMade.delete(regionsMadeOrder.shift());
    return regions;
  }

  // A stop's rows: what changed and what is new told from the same
  // variable (its declaration in its frame) or the same box at the same
  // place at the stop before.
  rowsOf(record, { variables, blocks, freed, literals, before }) {
    const memory = this.memoryAt(record);
    // A block's row (or place) by its block, any other by its variable's identity, else its box and address.
    let regionsBefore;
    const earlier = (row) => {
      const key = row.identity ?? (row.block ? Stepper.blockKey(row.block) : `${row.box}@${row.address}`);
      regionsBefore ??= before?.regions ?? null;
      return regionsBefore?.get(key)?.bytes ?? null;
    };
    // The stop before's rows where they were read: those unchanged are handed back as they are.
    return Snapshot.read(memory, { variables, blocks, freed: this.freed.slice(0, freed), literals, givenBack: record.givenBack },
      earlier, (before && rowsRead.get(before)) ?? null);
  }

  // The program's memory as it was at `record`: the live memory while the
  // program is held there; else a copy of it with that stop's bytes put back.
  memoryAt(record) {
    if (record === this.held) return this.memory;
    if (this.scratch?.length !== this.memory.length) this.scratch = new Uint8Array(this.memory.length);
    this.scratch.set(this.memory);
    for (const { address, bytes } of record.regions.values()) this.scratch.set(bytes, address);
    return this.scratch;
  }

  // What tells a block's bytes apart from every other's, from stop to stop, made once per block.
  static blockKey(block) {
    let key = blockKeys.get(block);
    if (key === undefined) {
      key = `heap${block.number}@${block.address}`;
      blockKeys.set(block, key);
    }
    return key;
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
  // on the stack, 2 for the next ...), calls (its frames on the stack),
  // and where they apply: elsewhere (the function's file, where that is not
  // the first file), calledIn (the caller's file, where that is not the
  // function's), returned ({ callee, text }: what the call it made last
  // returned, at the stop just after it returned) }.
  frameFacts() {
    const seen = new Map();
    const first = this.firstFile;
    const facts = this.frames.map((frame, index) => {
      const recursion = (seen.get(frame.name) ?? 0) + 1;
      seen.set(frame.name, recursion);
      const fact = { depth: this.frames.length - 1 - index, function: frame.name, name: frame.name,
        calledFrom: frame.calledFrom, recursion };
      if (frame.file && first && frame.file !== first) fact.elsewhere = frame.file;
      if (frame.calledIn && frame.calledIn !== frame.file) fact.calledIn = frame.calledIn;
      if (frame.returned) fact.returned = frame.returned;
      return fact;
    });
    for (const fact of facts) fact.calls = seen.get(fact.function);
    return facts.reverse();
  }

  // The title of a frame's group, as the panel and the picture show it:
  // "Variables of main", "Variables of Dive, called from line 12", for a
  // function on the stack more than once "Variables of Dive, depth 3, called
  // from line 12", and for one of another file than the first "Variables of
  // Area, in geometry.cpp, called from line 26 of Shapes.cpp".
  static frameTitle({ function: name, calledFrom, recursion, calls, elsewhere, calledIn }) {
    const file = elsewhere ? `, in ${elsewhere}` : '';
    const depth = calls > 1 ? `, depth ${recursion}` : '';
    const from = calledFrom ? `, called from line ${calledFrom}${calledIn ? ` of ${calledIn}` : ''}` : '';
    return `Variables of ${name ?? 'the program'}${file}${depth}${from}`;
  }

  // What a frame's last call returned, as a line of its group: "depth returned 3".
  static returnedLine(frame) {
    return frame?.returned ? `${frame.returned.callee} returned ${frame.returned.text}` : '';
  }

  // The stop's mark, memory and picture, as they were at it. A stop of a
  // stepped run before a run without stops has no picture: the picture would
  // not say which run it is of, the panel's heading does. The picture comes
  // first, measuring its place on the screen before the rest changes, and
  // the marked line is brought into view last (unless `reveal` is false, for
  // the caller to do), so that the page is laid out once for all of it.
  show(record, announce, reveal = true) {
    this.shown = record;
    this.sourceView.mark(record.line, record.file, { reveal: false });
    if (this.earlier) this.picture?.clear();
    else this.picture?.show(record);
    this.panel.show(record, announce);
    this.list.render(record);
    this.onShown(record, announce);
    for (const viewer of this.viewers) viewer(record, announce);
    if (reveal) this.sourceView.revealMarked();
  }

  // Whether a line can be run to: unknown (true) until the module has said
  // which lines have code.
  canStopAt(line, file = this.firstFile) {
    const lines = this.linesIn(file);
    return lines.size === 0 || lines.has(line);
  }

  // The last stop at `line` if the line cannot come again in this run, else
  // null: it was passed in the one function open, and is not in a loop the
  // program is still going round (a loop is known once a line comes round).
  passedStop(line, file = this.firstFile) {
    if (!this.stopped || this.frames.length !== 1) return null;
    const last = this.records.findLast((record) => record.line === line && (record.file ?? file) === file);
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
    this.shown = null;
    this.picture?.clear();
    this.sourceView.mark(0);
    this.list.render(null);
    this.onShown(null, false);
    for (const viewer of this.viewers) viewer(null, false);
  }

  // Lets the program go on: 'step' to its next line, 'to-line' to the line
  // `target`, 'to-stop' to the stop numbered `target`, 'free' to its end without stopping.
  go(mode, target = 0, file = null) {
    Object.assign(this, { mode, target, note: '', paused: false, sinceGo: 0, targetFile: mode === 'to-line' ? (file ?? this.firstFile) : null });
    this.sourceView.aim(mode === 'to-line' ? target : 0, this.targetFile);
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
    // Where the program goes on from, if another stop is looked at (the one shown is already as it is).
    if (this.current && this.shown !== this.current) this.show(this.current, false);
    this.onGoing();
    resume();
  }

  // Stop while the program runs on (to a line, to a stop, or free): it
  // stops at the next line it runs, as a Step would, saying `note` there.
  stopSoon(note) {
    if (this.stopped) return;
    Object.assign(this, { mode: 'step', target: 0, note, sinceGo: 0 });
    this.sourceView.aim(0);
  }

  // Stop at a pause on the way to a line: the program stays at the stop it
  // paused at, as if it had stepped there, saying `note`.
  settle(note) {
    if (!this.paused || !this.current) return;
    Object.assign(this, { mode: 'step', target: 0, note, paused: false, sinceGo: 0 });
    this.sourceView.aim(0);
    this.onStopped(this.current);
  }

  get stopped() {
    return this.resume !== null;
  }

  // The run has ended: nothing holds it any more; what was passed stays
  // listed. A run that ended on the way to a stop it does not have shows its
  // last stop, the one its status names; so does one ended by Stop (`showLast`).
  end({ showLast = false } = {}) {
    this.resume = null;
    this.paused = false;
    const last = this.mode === 'to-stop' || showLast ? this.records.at(-1) : null;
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

// How many stops a run to a line passes without reaching it before it pauses.
Stepper.PAUSE_AFTER = 100_000;
// Every how many stops a stop keeps the bytes of every variable and block, not only those that changed.
Stepper.REGIONS_WHOLE = 64;
