// Faults and traps in a stepped program, each said at its line. The stepping
// build tells each access its own code makes through a pointer (the watch's
// access) and each one by a variable's own name that may leave it (within),
// each block its heap hands out, takes back or has no room for, each frame
// made, each division, abort and failed assertion. A fault becomes a stop of
// its own at its line, said in words and marked on the pointer's arrow, and
// the run ends there with the status a Linux shell shows for the signal that
// would end it: 139 for memory (a segmentation fault, 128 + 11, the stack
// running out too), 136 for a division (SIGFPE), 134 for an abort, a failed
// assertion, a `new` the heap has no room for and a block given back twice
// (SIGABRT, as the C library aborts). At the program's own end, each block
// it never gave back is listed with the line that asked for it.
//
// After a plain Run that a trap ended, the shipped module knows no lines: the
// stepping build runs again without stops, with the same input (replay), and
// says the same sentence without a picture.

import { Stepper } from './stepper.js';

// What a stepper shows, where nothing is to be shown: every method does nothing.
const NOWHERE = new Proxy({}, { get: () => () => {} });

export class Faults {
  static FAULT_STATUS = 139;
  static DIVIDE_STATUS = 136;
  static ABORT_STATUS = 134;

  // stepper: what holds the program at its stops (stepper.js): its blocks
  // held and given back, its stops; after: the element the words go after,
  // in the program's section; program: the program's name in ids. Or
  // `element`, the words' element of another Faults, and `quiet`: nothing
  // shown but the words.
  constructor({ stepper, after, program, element, quiet = false, firstFile = null }) {
    this.stepper = stepper;
    this.quiet = quiet;
    // The file a line number alone names; a fault in another is said with its file's name.
    this.firstFile = firstFile;
    if (element) {
      this.element = element;
    } else {
      this.element = document.createElement('div');
      this.element.className = 'faults';
      this.element.id = `${program}-faults`;
      after.after(this.element);
    }
    this.begin();
  }

  begin() {
    this.lineEvent = null;  // what the watch was told at the stop of the line running now
    this.heapStart = Infinity;  // the lowest block ever handed out: the heap is from there to the memory's end
    this.held = new Map();  // every block held, the run-time's too: address → size
    this.stacks = [];  // each frame's stack pointer, the innermost last (null: not told)
    this.stackEnd = 0;
    this.departed = [];  // the frames that returned last, the latest last
    this.refused = null;  // a block the heap had no room for, on the line running now
    this.fault = null;
    this.element.replaceChildren();
  }

  // The watch a run's stepping module gets: the stepper's, with the lines,
  // frames and every block noted on the way and every access checked.
  watch(watch) {
    this.begin();
    this.stop = watch.line;
    return {
      ...watch,
      enter: (event) => {
        this.stacks.push(null);
        watch.enter(event);
      },
      leave: () => {
        const frame = this.stepper.frames.at(-1);
        if (frame) this.departed = [...this.departed.slice(-15), frame];
        this.stacks.pop();
        watch.leave();
      },
      frame: ({ stack, end }) => {
        this.stacks[this.stacks.length - 1] = stack;
        this.stackEnd = end;
      },
      line: (event) => {
        this.lineEvent = event;
        this.refused = null;
        return watch.line(event);
      },
      heap: (event) => this.heap(event, watch),
      free: (event) => this.free(event),
      refused: ({ size }) => {
        const calling = this.stepper.calling;
        this.refused = { size, line: calling?.line ?? this.lineEvent?.line ?? 0 };
      },
      access: (event) => this.access(event),
      within: (event) => this.within(event),
      element: (event) => this.outsideArray(event),
      trap: (event) => this.trap(event),
    };
  }

  heap({ address, size }, watch) {
    if (size > 0) {
      this.held.set(address, size);
      this.heapStart = Math.min(this.heapStart, address);
    } else {
      this.held.delete(address);
    }
    watch.heap({ address, size });
  }

  // A block about to be given back: one that is not held ends the run.
  free({ address, memory }) {
    return this.held.has(address) ? undefined : this.badFree(address, memory);
  }

  badFree(address, memory) {
    const line = this.stepper.calling?.line ?? this.lineEvent?.line ?? 0;
    const gone = this.stepper.freed.findLast((block) => block.address === address);
    if (gone) {
      const when = gone.line ? `line ${gone.line}` : 'the program';
      return this.said({ kind: 'given back twice', line, memory, status: Faults.ABORT_STATUS,
        words: () => `Line ${line} gives back heap block ${gone.number}, which ${when} gave back already.` });
    }
    return this.said({ kind: 'not handed out', line, memory, status: Faults.ABORT_STATUS,
      words: () => `Line ${line} gives back a pointer that no new or malloc handed out.` });
  }

  // An access about to run through a pointer: a status that ends the run at a fault, else nothing.
  access({ address, size, write, line, pointer, from, memory }) {
    const kind = this.kindOf(address, size, pointer, memory.length);
    if (!kind) return undefined;
    return this.said({ kind: kind.kind, line, memory, from, status: Faults.FAULT_STATUS,
      words: (box) => Faults.words({ ...kind, line, write, box, address }) });
  }

  // An access by a variable's own name that leaves it.
  within({ address, size, write, line, variable, extent, name, count, element, memory }) {
    const place = Faults.placeIn({ name, address: variable, size: extent, count, element }, address, size);
    return this.said({ kind: 'outside', line, memory, status: Faults.FAULT_STATUS,
      words: () => `Line ${line} ${write ? 'writes' : 'reads'} ${place}.` });
  }

  // An element outside the array it aims at, the array named as its box is
  // (`arr`, `pair.items`, `heap1.items`, `grid[2]`).
  outsideArray({ address, size, write, line, start, count, element, memory }) {
    return this.said({ kind: 'outside', line, memory, status: Faults.FAULT_STATUS,
      words: (box, rows) => {
        const name = Faults.arrayAt(rows, start, count * element) ?? 'the array';
        return `Line ${line} ${write ? 'writes' : 'reads'} ` +
          `${Faults.placeIn({ name, address: start, size: count * element, count, element }, address, size)}.`;
      } });
  }

  // What ends the program at once: a division, the stack run out, an abort, an assertion.
  trap(event) {
    const line = this.lineEvent?.line ?? 0;
    const memory = event.memory;
    if (event.kind === 'divide') {
      const by = event.divisor || null;
      let words;
      if (event.overflow) {
        const smallest = `-${(2n ** BigInt(event.bits - 1)).toLocaleString('en-US')}`;
        words = `Line ${event.line} divides ${smallest} by ${by ? `${by}, which is -1` : '-1'}: ` +
          `the result does not fit in ${event.bits} bits.`;
      } else {
        const what = event.remainder ? 'takes the remainder of a division by' : 'divides by';
        words = `Line ${event.line} ${what} ${by ? `${by}, which is 0` : 'zero'}.`;
      }
      return this.said({ kind: 'divide', line: event.line, memory, status: Faults.DIVIDE_STATUS, words: () => words });
    }
    if (event.kind === 'stack') return this.stackRanOut(line, memory);
    if (event.kind === 'assert') {
      return this.said({ kind: 'assert', line: event.line, memory, status: Faults.ABORT_STATUS,
        words: () => `Line ${event.line} asserts ${event.condition}, which is false.` });
    }
    // abort(): after a block the heap had no room for, a `new` that failed.
    const refused = this.refused;
    if (refused) {
      const mebibytes = Math.round(memory.length / 1048576).toLocaleString('en-US');
      return this.said({ kind: 'memory', line: refused.line, memory, status: Faults.ABORT_STATUS,
        words: () => `Line ${refused.line} asks for ${refused.size.toLocaleString('en-US')} bytes; ` +
          `the page has ${mebibytes} MiB.` });
    }
    const calling = this.stepper.calling;
    const at = calling?.line ?? line;
    const how = !calling || calling.callee === 'abort' ? 'calls abort, which ends the program at once'
      : `calls ${calling.callee}, which ends the program with abort`;
    return this.said({ kind: 'abort', line: at, memory, status: Faults.ABORT_STATUS, words: () => `Line ${at} ${how}.` });
  }

  // A frame with no room on the stack: the call that would make it is not
  // made, and the frames drawn are those the stack holds.
  stackRanOut(line, memory) {
    const frames = this.stepper.frames;
    const entered = frames.pop() ?? { name: 'the program', calledFrom: null };
    this.stacks.pop();
    const same = frames.filter((frame) => frame.name === entered.name);
    const parameters = same.length > 0
      ? `(${[...same.at(-1).variables.values()].filter((each) => each.parameter).map((each) => each.name).join(', ')})`
      : '';
    const deep = (same.length + 1).toLocaleString('en-US');
    const started = (same[0] ?? entered).calledFrom;
    const words = same.length > 0
      ? `The stack ran out in ${entered.name}${parameters}, ${deep} calls deep` +
        `${started ? `; the calls started at line ${started}` : ''}.`
      : `The stack ran out in ${entered.name}${started ? `, called from line ${started}` : ''}.`;
    return this.said({ kind: 'stack', line: this.stepper.calling?.line ?? line, memory,
      status: Faults.FAULT_STATUS, words: () => words });
  }

  // What the module threw in a stepped run that no hook saw coming (trap.js's
  // Trap.of): said at the line running, the run's status its.
  thrown(trap) {
    const line = this.lineEvent?.line ?? 0;
    this.said({ kind: 'trap', line, status: trap.status,
      words: () => (line ? `The program ${trap.words} at line ${line}.` : `The program ${trap.words}.`) });
    return trap.status;
  }

  // The fault a stop of its own at its line, shown as every stop is (but
  // quietly: only its words), said in words; the status the run ends with.
  said({ kind, line, memory = this.stepper.memory, from = 0, status, words }) {
    const stepper = this.stepper;
    let record;
    if (this.quiet || !memory) {
      // The rows the words need, without a stop shown.
      record = { number: 0, line, frames: stepper.frameFacts(), literals: stepper.literals };
      if (memory) {
        // Read from the program's memory as it is now, as at a stop it is held at.
        stepper.keep(record, memory);
        Object.assign(stepper, { memory, held: record });
      } else {
        record.rows = [];
      }
    } else {
      // Whatever the run was going to; the program is not held there, it ends.
      Object.assign(stepper, { mode: 'step', note: '' });
      this.stop({ ...this.lineEvent, line, memory, again: true });
      record = stepper.current;
    }
    const box = from ? Faults.boxAt(record.rows, from) : null;
    const file = this.fileNow();
    const elsewhere = file && file !== (this.firstFile ?? stepper.firstFile) ? file : null;
    const text = words(box, record.rows);
    record.fault = { from: box, line, words: elsewhere ? text.replace(/^Line \d+/, `$& of ${elsewhere}`) : text };
    if (!this.quiet && memory) {
      // Drawn again with its pointer marked: the picture draws a stop once.
      stepper.picture?.clear();
      stepper.show(record, false);
    }
    this.fault = record.fault;
    const said = document.createElement('p');
    said.className = 'fault';
    said.setAttribute('role', 'alert');
    said.dataset.fault = kind;
    said.dataset.line = String(line);
    if (elsewhere) said.dataset.file = elsewhere;
    said.textContent = record.fault.words;
    this.element.replaceChildren(said);
    return status;
  }

  // The file of the line running now.
  fileNow() {
    const frame = this.stepper.frames.at(-1);
    return frame ? Stepper.fileAt(frame, this.lineEvent?.scope, this.lineEvent?.file) : this.lineEvent?.file ?? null;
  }

  // What is wrong with `size` bytes at `address` reached through `pointer`:
  // { kind: 'null' | 'given back' (with its block) | 'outside' (with the
  // variable left, or the block given back just past whose end it is) |
  // 'returned' (with the variable of the frame) }, or null where the
  // program has them. Below the heap are the program's static data and its
  // stack, and the run-time's: a pointer into a variable stays in it, and
  // none reaches below the innermost frame.
  kindOf(address, size, pointer, memorySize) {
    if (pointer === 0) return { kind: 'null' };
    const end = address + size;
    if (end > memorySize) return { kind: 'outside' };
    if (address < this.heapStart) return this.belowHeap(address, size, pointer);
    for (const [start, length] of this.held) {
      if (address >= start && end <= start + length) return null;
    }
    const freed = this.stepper.freed;
    const block = freed.findLast((gone) => address >= gone.address && address < gone.address + gone.size);
    if (block) return { kind: 'given back', block };
    const past = freed.findLast((gone) => pointer === gone.address + gone.size || address === gone.address + gone.size);
    return past ? { kind: 'outside', past } : { kind: 'outside' };
  }

  belowHeap(address, size, pointer) {
    const innermost = this.stacks.findLast((stack) => stack !== null);
    if (innermost !== undefined && address >= this.stackEnd && address < innermost) {
      const departed = [...this.departed].reverse().find((frame) =>
        Faults.variableIn(frame.variables.values(), address));
      return { kind: 'returned', frame: departed ?? null,
        variable: departed ? Faults.variableIn(departed.variables.values(), address) : null };
    }
    const variable = this.variableAt(pointer);
    if (!variable || (address >= variable.address && address + size <= variable.address + variable.size)) return null;
    const type = variable.type;
    const array = type?.kind === 'array' && type.of?.size > 0 ? { count: type.count, element: type.of.size } : {};
    return { kind: 'outside', variable: { ...variable, ...array }, size };
  }

  // The variable (or string literal) an address falls in, the innermost frame's first.
  variableAt(address) {
    const frames = this.stepper.frames;
    for (let index = frames.length - 1; index >= 0; --index) {
      const found = Faults.variableIn(frames[index].variables.values(), address);
      if (found) return found;
    }
    return Faults.variableIn(this.stepper.globals.values(), address) ??
      Faults.variableIn(this.stepper.literals.map((literal, index) =>
        ({ ...literal, name: `string literal ${index + 1}`, type: { kind: 'array', size: literal.size } })), address);
  }

  static variableIn(variables, address) {
    for (const variable of variables) {
      const size = variable.type?.size ?? 0;
      if (address >= variable.address && address < variable.address + size) return { ...variable, size };
    }
    return null;
  }

  // Where `size` bytes at `address` are, said from a variable they leave:
  // "arr[5], one past the end of arr (5 elements)", "4 bytes past the end of pair (8 bytes)".
  static placeIn({ name, address: start, size: extent, count, element }, address, size) {
    if (count !== undefined && element > 0) {
      const index = Math.floor((address - start) / element);
      const where = index < 0 ? 'before the start of' : index === count ? 'one past the end of' : 'past the end of';
      return `${name}[${index}], ${where} ${name} (${count.toLocaleString('en-US')} element${count === 1 ? '' : 's'})`;
    }
    const bytes = (count) => `${count.toLocaleString('en-US')} byte${count === 1 ? '' : 's'}`;
    if (address < start) return `${bytes(start - address)} before the start of ${name} (${bytes(extent)})`;
    return `${bytes(address + size - start - extent)} past the end of ${name} (${bytes(extent)})`;
  }

  // The fault said plainly: "Line 14 reads through p, which is null."
  static words({ kind, block, past, variable, frame, size, line, write, box, address }) {
    const access = `Line ${line} ${write ? 'writes' : 'reads'} through ${box ?? 'a pointer'}`;
    if (kind === 'null') return `${access}, which is null.`;
    if (kind === 'returned') {
      const what = variable && frame ? `: ${variable.name} of ${frame.name}` : '';
      return `${access} into a frame that has returned${what}.`;
    }
    if (kind === 'outside' && variable) return `${access} to ${Faults.placeIn(variable, address, size)}.`;
    if (kind === 'outside' && past) {
      const when = past.line ? `line ${past.line}` : 'the program';
      return `${access} just past the end of heap block ${past.number}, which ${when} gave back.`;
    }
    if (kind === 'outside') return `${access} outside every block and variable the program has.`;
    // The stepper's block given back says the line of the call that gave it back.
    const when = block.line ? `line ${block.line}` : 'the program';
    return `${access} into heap block ${block.number}, which ${when} gave back.`;
  }

  // The box name of the pointer kept at `address` among a stop's rows: a
  // variable, or a member or element of one or of a heap block (`pair.next`,
  // `heap2.next`, `heap1[3]`); null where no row holds a pointer there.
  static boxAt(rows, address) {
    for (const row of rows) {
      const size = row.block ? row.block.size : row.type?.size ?? 0;
      // A row of one element of a block is the block's row's part.
      if (row.element === true || !row.type || address < row.address || address >= row.address + size) continue;
      // A block holding one object is named as that object: `heap2.next`.
      const one = row.block && row.type.kind === 'array' && row.type.count === 1;
      const box = Faults.within(row.box ?? row.name, one ? row.type.of : row.type, address - row.address);
      if (box) return box;
    }
    return null;
  }

  // The box name of the array of `size` bytes at `address` among a stop's
  // rows, at any depth; null where none is there.
  static arrayAt(rows, address, size) {
    for (const row of rows) {
      const extent = row.block ? row.block.size : row.type?.size ?? 0;
      if (row.element === true || !row.type || address < row.address || address >= row.address + extent) continue;
      const one = row.block && row.type.kind === 'array' && row.type.count === 1;
      let [name, type, offset] = [row.box ?? row.name, one ? row.type.of : row.type, address - row.address];
      while (type) {
        if (type.kind === 'array' && offset === 0 && type.size === size) return name;
        if (type.kind === 'array' && type.of?.size > 0) {
          const index = Math.floor(offset / type.of.size);
          [name, offset, type] = [`${name}[${index}]`, offset - index * type.of.size, type.of];
        } else if (type.kind === 'struct') {
          const member = (type.members ?? []).findLast((each) => each.offset <= offset &&
            offset < each.offset + (each.type?.size ?? 0));
          if (!member) break;
          [name, offset, type] = [`${name}.${member.name}`, offset - member.offset, member.type];
        } else {
          break;
        }
      }
    }
    return null;
  }

  // Down through members and elements to the pointer `offset` bytes into a
  // `type` named `name`. Each step goes into a part of the one before, so
  // the walk ends even where types refer to themselves through pointers.
  static within(name, type, offset) {
    for (;;) {
      if (!type) return null;
      if (type.kind === 'pointer' || type.kind === 'reference') return offset === 0 ? name : null;
      if (type.kind === 'array' && type.of?.size > 0) {
        const index = Math.floor(offset / type.of.size);
        if (type.count > 0 && index >= type.count) return null;
        [name, offset, type] = [`${name}[${index}]`, offset - index * type.of.size, type.of];
      } else if (type.kind === 'struct') {
        const member = (type.members ?? []).findLast((each) => each.offset <= offset &&
          offset < each.offset + (each.type?.size ?? 0));
        if (!member) return null;
        [name, offset, type] = [`${name}.${member.name}`, offset - member.offset, member.type];
      } else {
        return null;
      }
    }
  }

  // After a plain Run that a trap ended: the stepping build run to its end
  // without stops by `run(watch)` (the same input given again), its fault
  // said here without a picture. The status it ended with, or null when it
  // met no fault (what the shipped module did is then all there is to say).
  async replay(run, trapOf) {
    const stepper = new Stepper({ sourceView: NOWHERE, panel: NOWHERE, list: NOWHERE, picture: null });
    const quiet = new Faults({ stepper, element: this.element, quiet: true, firstFile: this.stepper.firstFile });
    this.begin();
    let status;
    try {
      status = await run(quiet.watch(stepper.begin({ mode: 'free' })));
    } catch (error) {
      const trap = trapOf(error);
      if (!trap) return null;
      status = quiet.fault ? trap.status : quiet.thrown(trap);
    }
    this.fault = quiet.fault;
    return quiet.fault ? status : null;
  }

  // The program has ended by itself: each of its blocks still held, listed
  // with the call and the line that asked for it.
  ended() {
    if (this.fault) return;
    const leaks = [...this.stepper.blocks.values()].map((block) => {
      const item = document.createElement('li');
      const line = block.line;  // of the call that asked for it
      item.dataset.leak = String(block.number);
      if (line) item.dataset.line = String(line);
      item.textContent = `Heap block ${block.number}, ${block.size} bytes from \`${block.by}\`` +
        `${line ? ` at line ${line}` : ''}, was never given back.`;
      return item;
    });
    if (leaks.length === 0) return;
    const list = document.createElement('ul');
    list.className = 'leaks';
    list.setAttribute('aria-label', 'Heap blocks never given back');
    list.append(...leaks);
    this.element.replaceChildren(list);
  }
}
