// Faults in a stepped program: a read or a write through a null pointer,
// into a heap block given back, or outside every block and variable the
// program has. The stepping build tells each access its own code makes
// through a pointer (the watch's access); a fault becomes a stop of its own
// at its line, said in words and marked on the pointer's arrow, and the run
// ends there with FAULT_STATUS, as a Linux shell reports a process that a
// segmentation fault ended (128 + signal 11). At the program's own end, each
// block it never gave back is listed with the line that asked for it.
export class Faults {
  static FAULT_STATUS = 139;

  // stepper: what holds the program at its stops (stepper.js): its blocks
  // held and given back, its stops; after: the element the words go after,
  // in the program's section; program: the program's name in ids.
  constructor({ stepper, after, program }) {
    this.stepper = stepper;
    this.element = document.createElement('div');
    this.element.className = 'faults';
    this.element.id = `${program}-faults`;
    after.after(this.element);
    this.begin();
  }

  begin() {
    this.lineEvent = null;  // what the watch was told at the stop of the line running now
    this.heapStart = Infinity;  // the lowest block ever handed out: the heap is from there to the memory's end
    this.held = new Map();  // every block held, the run-time's too: address → size
    this.fault = null;
    this.element.replaceChildren();
  }

  // The watch a run's stepping module gets: the stepper's, with the lines
  // and every block noted on the way and every access checked.
  watch(watch) {
    this.begin();
    this.stop = watch.line;
    return {
      ...watch,
      line: (event) => {
        this.lineEvent = event;
        return watch.line(event);
      },
      heap: (event) => this.heap(event, watch),
      access: (event) => this.access(event),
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

  // An access about to run: a status that ends the run at a fault, else nothing.
  access({ address, size, write, line, pointer, from, memory }) {
    const kind = this.kindOf(address, size, pointer, memory.length);
    if (!kind) return undefined;
    const stepper = this.stepper;
    // The fault is a stop of its own, shown as every stop is, whatever the run
    // was going to; the program is not held there, it ends.
    Object.assign(stepper, { mode: 'step', note: '' });
    this.stop({ ...this.lineEvent, line, memory });
    const record = stepper.current;
    const box = from ? Faults.boxAt(record.rows, from) : null;
    const words = Faults.words({ ...kind, line, write, box });
    record.fault = { from: box, line, words };
    // Drawn again with its pointer marked: the picture draws a stop once.
    stepper.picture?.clear();
    stepper.show(record, false);
    this.fault = record.fault;
    const said = document.createElement('p');
    said.className = 'fault';
    said.setAttribute('role', 'alert');
    said.dataset.fault = kind.kind;
    said.dataset.line = String(line);
    said.textContent = words;
    this.element.replaceChildren(said);
    return Faults.FAULT_STATUS;
  }

  // What is wrong with `size` bytes at `address` reached through `pointer`:
  // { kind: 'null' | 'given back' (with its block) | 'outside' }, or null
  // where the program has them. Below the heap are the program's static
  // data and its stack, and the run-time's: all its own.
  kindOf(address, size, pointer, memorySize) {
    if (pointer === 0) return { kind: 'null' };
    const end = address + size;
    if (end > memorySize) return { kind: 'outside' };
    if (address < this.heapStart) return null;
    for (const [start, length] of this.held) {
      if (address >= start && end <= start + length) return null;
    }
    const block = this.stepper.freed.findLast((gone) => address >= gone.address && address < gone.address + gone.size);
    return block ? { kind: 'given back', block } : { kind: 'outside' };
  }

  // The fault said plainly: "Line 14 reads through p, which is null."
  static words({ kind, block, line, write, box }) {
    const access = `Line ${line} ${write ? 'writes' : 'reads'} through ${box ?? 'a pointer'}`;
    if (kind === 'null') return `${access}, which is null.`;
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
