// What a program holds at a stop, read from its memory there: a row for each
// of its variables (the program-level ones it uses, then each frame's), each
// heap block it holds read as the object it holds, each string literal and
// each block given back that something still points at. Every object is read
// as what it is: a structure as its members, an array as its elements, at
// any depth; every pointer, wherever it is, resolved to the very box it ends
// on.
//
// The row shape (what the panel and the picture draw):
//   { name, box, group ('global', 'local', 'heap', 'text', 'freed'), type,
//     held (a heap block's type name), address, size, bytes, value, heard,
//     changed (indices of changed bytes), fresh, frame, function,
//     members?, elements?, and for a pointer target, relation, object, says, gone }
//   members: [{ name, box, type, address, size, bytes (its first 16),
//     changes (indices of those changed), value, changed, fresh, members?,
//     elements?, base (a base class's part), count and capacity (a vector's),
//     and for a pointer target/relation/object/says/gone }]
//   elements: [{ index, box, type, ... as a member } | { fold: [first, last], box: null, says }]
//   A ghosts' row (group 'freed') has gone: [{ number, address, size, by,
//     fresh (given back at this stop) }]; a row has count and capacity as a member.
// Types are read as a learner knows them: the library's through their
// formatters (formatters/), a vector as its elements (its block not a row of
// its own), a class without its vtable pointer.
// Heap blocks no longer have rows of their own per element (`heap1[0]`): the
// block's row holds them as `elements`.

import { Formatters } from './formatters/index.js';
import { Values } from './values.js';

// The elements an array shows besides its last, those pointed at and those changed: its first few.
const FIRST_ELEMENTS = 3;
// The bytes a block's own row shows: its first.
const BLOCK_BYTES = 16;
// How deep objects nest inside one another before the rest is left unread.
const DEEPEST = 8;
// Whether each type holds a vector, as told once (Snapshot.mayHold).
const mayHoldOf = new WeakMap();
// Whether each type is read from its own bytes alone, and whether it holds
// an array, as told once (Snapshot.selfContained, holdsArray).
const selfContainedOf = new WeakMap();
const arrayHeldOf = new WeakMap();
// Each array type made once for its element and count: a block read as the
// same array at two stops has the very same type, and so may keep its row.
const arrayTypes = new WeakMap();
const CHARACTER = { kind: 'char', name: 'char', size: 1, signed: true };

// Rows kept from the stop before. A row whose object (its box, address,
// size and type) and every byte of it are as they were at the stop before,
// whose marks at the stop before said nothing changed, and whose pointers
// end where they ended then, is the stop before's row itself (===): the panel
// and the picture skip the work for it. Rows are thus shared between stops:
// nothing may write into a row, a member or an element once read returns it.
// What a row that may be kept was read with, beside it, not in it:
// row → { said (what its pointers say, in order), aims (the boxes within it
// pointed at, for its arrays; null where it has none) }.
const keptFacts = new WeakMap();
// What the last few reads leave for the one of the next stop: their rows →
// { rows (by key), pointers (each object's, by key: { type, list }),
// resolved (what each pointer said, by the address it holds) }; the
// oldest let go, as a stop looked back at long after is read without them.
const readings = new Map();
const READINGS_KEPT = 4;

// The objects of a list by address: the one an address falls in (the
// first of the list to hold it, where objects overlap, as string literals
// that share their ends do), and those that start at an address, in the
// list's order. A size may shrink after (a vector's block, read as the
// elements it holds): it is read when asked.
function byAddress(list) {
  const sorted = list.map((object, order) => ({ object, order })).filter(({ object }) => object.size > 0)
    .sort((left, right) => left.object.address - right.object.address || left.order - right.order);
  // The furthest end of the objects up to each: a search goes back only as far as one of them may still hold the address.
  const reach = [];
  let furthest = -Infinity;
  for (const { object } of sorted) {
    furthest = Math.max(furthest, object.address + object.size);
    reach.push(furthest);
  }
  // The first object at each address, and the others there where there are any, made when first asked for.
  let starts = null;
  const alsoStarting = new Map();
  const startsOf = () => {
    if (starts !== null) return starts;
    starts = new Map();
    for (const object of list) {
      if (!starts.has(object.address)) starts.set(object.address, object);
      else alsoStarting.set(object.address, [...(alsoStarting.get(object.address) ?? []), object]);
    }
    return starts;
  };
  return {
    at(held) {
      let [low, high, found] = [0, sorted.length - 1, -1];
      while (low <= high) {
        const middle = (low + high) >> 1;
        if (sorted[middle].object.address <= held) [found, low] = [middle, middle + 1];
        else high = middle - 1;
      }
      let first = null;
      for (let index = found; index >= 0 && reach[index] > held; --index) {
        const each = sorted[index];
        if (held < each.object.address + each.object.size && (first === null || each.order < first.order)) first = each;
      }
      return first?.object;
    },
    startingAt(address, wanted) {
      const first = startsOf().get(address);
      if (first === undefined || wanted(first)) return first;
      return alsoStarting.get(address)?.find(wanted);
    },
  };
}

// A block's box and what tells it apart from the stop before on, made once per block.
const blockNamesOf = new WeakMap();
const blockNames = (block) => {
  let names = blockNamesOf.get(block);
  if (names === undefined) {
    const box = `heap${block.number}`;
    names = { box, place: { box, address: block.address, block }, key: `${box}@${block.address}` };
    blockNamesOf.set(block, names);
  }
  return names;
};

// The row a box is in: `heap2` for `heap2.next`, `grid` for `grid[2][3]`.
const rowOf = (box) => {
  const end = box.search(/[.[]/);
  return end < 0 ? box : box.slice(0, end);
};

// The boxes pointers end on and those that hold them, by the row each is in,
// for the arrays that show the elements pointed at. Those reached before
// it is sealed (when the rows kept are chosen) are put in order only once
// an array asks: a stop whose rows are all kept asks nothing. `grown`: a
// box added since it was sealed.
class Aims {
  constructor() {
    this.byRow = new Map();
    this.all = new Set();
    this.waiting = [];
    this.sealed = false;
    this.grown = false;
  }

  // A box a pointer reaches and those that hold it, the box first.
  add(boxes) {
    if (!this.sealed) {
      this.waiting.push(boxes);
      return;
    }
    this.takeIn();
    for (const box of boxes) if (this.put(box)) this.grown = true;
  }

  takeIn() {
    for (const boxes of this.waiting) for (const box of boxes) this.put(box);
    this.waiting = [];
  }

  put(box) {
    if (this.all.has(box)) return false;
    this.all.add(box);
    const row = rowOf(box);
    const within = this.byRow.get(row);
    if (within) within.push(box);
    else this.byRow.set(row, [box]);
    return true;
  }

  // The boxes pointed at that start with `prefix` (`grid[`).
  within(prefix) {
    this.takeIn();
    return (this.byRow.get(rowOf(prefix)) ?? []).filter((box) => box.startsWith(prefix));
  }

  // Those in a row, as one text, whatever order they were found in.
  of(row) {
    this.takeIn();
    return [...(this.byRow.get(row) ?? [])].sort().join('\n');
  }
}

// Whether two pointers say the same: the same box, relation and words, the same block given back.
const sameSaid = (left, right) => left === right || (left.target === right.target && left.relation === right.relation &&
  left.object === right.object && left.says === right.says && left.gone === right.gone);
const allSame = (left, right, same) => left.length === right.length && left.every((each, index) => same(each, right[index]));
// Whether two ghosts are of the same block given back.
const sameGone = (left, right) => Object.keys(left).length === Object.keys(right).length &&
  Object.keys(left).every((key) => key === 'changed' || left[key] === right[key]);

// The rows of a stop, and whether the choice of the rows kept from the stop
// before (`since`, its rows) may have missed a box pointed at (`stale`).
function readRows(memory, { variables, blocks = [], freed = [], literals = [], givenBack = [] }, before, since) {
  const copy = (address, size) => memory.slice(address, Math.min(address + size, memory.length));
  const earlierReading = since ? readings.get(since) ?? null : null;
  // Every type as a learner reads it: library types through their formatters.
  variables = variables.map((variable) => ({ ...variable, type: Formatters.viewOf(variable.type) }));

  // Every object a pointer can end on: variables, blocks (typed below)
  // and literals, each { box, address, size, type }; each with its bytes
  // at the stop before (`earlier`, asked for by `place`) under its `key`.
  const objects = variables.map((variable) => ({
    box: variable.name, address: variable.address, size: variable.type?.size ?? 0, type: variable.type,
    place: variable.identity === undefined ? { box: variable.name, address: variable.address } : { identity: variable.identity },
    key: variable.identity === undefined ? `${variable.name}@${variable.address}` : variable.identity,
  }));
  const heap = blocks.map((block) => {
    const { box, place, key } = blockNames(block);
    return { box, address: block.address, size: block.size, type: null, block, width: 0, place, key };
  });
  const texts = literals.map((literal, index) => ({
    box: `text${index + 1}`, address: literal.address, size: literal.size, literal,
    type: Snapshot.arrayOf(CHARACTER, literal.size),
    place: { box: `text${index + 1}`, address: literal.address }, key: `text${index + 1}@${literal.address}`,
  }));
  const wholeSize = (object) => object.block?.size ?? object.size;
  const earlierOf = (object) => {
    if (object.earlier === undefined) object.earlier = before(object.place);
    return object.earlier;
  };
  // Whether every byte of the object is as at the stop before.
  const unchanged = (object) => {
    if (object.unchanged === undefined) {
      const earlier = earlierOf(object);
      object.unchanged = earlier !== null && earlier.length === wholeSize(object) &&
        !Snapshot.differ(memory, object.address, earlier);
    }
    return object.unchanged;
  };
  // The pointers an object holds as its type reads it, those of the stop
  // before where its bytes and type are the same.
  const pointersNow = new Map();
  const pointersIn = (object) => {
    if (object.pointers?.type === object.type) return object.pointers.list;
    const known = earlierReading?.pointers.get(object.key);
    object.pointers = known?.type === object.type && unchanged(object) ? known
      : { type: object.type, list: Values.pointers(memory, object.address, object.type) };
    pointersNow.set(object.key, object.pointers);
    return object.pointers.list;
  };

  // Each block read as the type it was made as (`new Circle`: a Circle),
  // where that is known; a block a library type keeps its elements in (a
  // vector's) as those elements, drawn inside it; any other as the widest
  // type a pointer into it says: the pointers in variables first, then
  // those in blocks so read (a list's next node).
  const blocksAt = byAddress(heap);
  const pending = [];
  const typed = (object) => {
    pending.push(...pointersIn(object));
    for (const held of Snapshot.holders(memory, object.type, object.address, object.box)) {
      const block = blocksAt.startingAt(held.address, (each) => !each.owner);
      if (held.type) {
        // A block a library type says the type of (a shared pointer's value and its count).
        if (!block || block.width === Infinity || held.type.size > block.size) continue;
        Object.assign(block, { type: held.type, width: Infinity });
        typed(block);
        continue;
      }
      if (!block || held.count * held.of.size > block.size) continue;
      Object.assign(block, { owner: held.box, box: held.box, type: Snapshot.arrayOf(held.of, held.count),
        size: held.count * held.of.size, width: Infinity });
      typed(block);
    }
  };
  const offer = (block, type, offset) => {
    const element = Values.elementOf(type);
    const size = element?.size ?? 0;
    if (size === 0 || type.size <= block.width || type.size > block.size || offset % size !== 0 || block.size % size !== 0) {
      return;
    }
    block.width = type.size;
    block.type = type.size === block.size ? type : size === block.size ? element : Snapshot.arrayOf(element, block.size / size);
    typed(block);
  };
  let followed = 0;
  const follow = () => {
    while (followed < pending.length) {
      const { held, to } = pending[followed++];
      const block = to && blocksAt.at(held);
      if (block) offer(block, to, held - block.address);
    }
  };
  for (const object of objects) typed(object);
  for (const block of heap) {
    const made = Formatters.viewOf(block.block.type);
    if (block.width > 0 || !(made?.size > 0) || made.size > block.size || block.size % made.size !== 0) continue;
    offer(block, made, 0);
    block.width = Infinity;
  }
  follow();

  // What an address is: the deepest box that starts there and is of the
  // type that points at it, else the deepest it falls in; just past the
  // end of an array or a block; a block given back; or nothing known.
  // Every box a pointer ends on, and those that hold it, is kept, so that
  // the elements pointed at are shown.
  const aims = new Aims();
  const everything = [...objects, ...heap, ...texts];
  const everythingAt = byAddress(everything);
  // The boxes from `box` out to its row's.
  const holding = (box) => {
    const boxes = [];
    for (let at = box; at; at = Snapshot.parent(at)) boxes.push(at);
    return boxes;
  };
  const reaches = (relation, box, boxes = holding(box)) => {
    aims.add(boxes);
    const object = Snapshot.spoken(box);
    return { target: box, relation, object, says: `${relation} ${object}` };
  };
  // What a pointer says: { name and size (of what it points at), reference,
  // said }, and where it falls in an object: that object's box, address,
  // size and type, `to` and the boxes it reaches (`aims`). `earlier`: what
  // the same pointer said at the stop before, told again where it falls in
  // an object of the same box, address, size and type.
  const describe = (held, to, reference, earlier) => {
    const told = { name: to?.name, size: to?.size, reference };
    if (held === 0) return { ...told, said: { target: 'null', says: 'is null' } };
    const around = everythingAt.at(held);
    if (around) {
      around.used = true;
      if (earlier !== undefined && earlier.to === to && earlier.box === around.box && earlier.address === around.address &&
        earlier.objectSize === around.size && earlier.type === around.type) {
        aims.add(earlier.aims);
        return earlier;
      }
      const { box, exact } = Snapshot.locate(around, held, to);
      const boxes = holding(box);
      return Object.assign(told, { to, box: around.box, address: around.address, objectSize: around.size, type: around.type,
        aims: boxes, said: reaches(reference ? 'refers to' : exact ? 'points to' : 'points into', box, boxes) });
    }
    const past = everything.find((object) => object.size > 0 && object.address + object.size === held &&
      (object.block || object.type?.kind === 'array' || Values.unwrapped(object.type)?.kind === 'array'));
    if (past) return { ...told, said: reaches('points just past the end of', `${past.box}[end]`) };
    const given = freed.findLast((gone) => held >= gone.address && held < gone.address + gone.size);
    if (given) {
      return { ...told, said: { target: 'freed', gone: given, says: `points into a block given back by ${given.by ?? 'the program'}` } };
    }
    const givenEnd = freed.findLast((gone) => held === gone.address + gone.size);
    if (givenEnd) {
      return { ...told, said: { target: 'freed', gone: givenEnd,
        says: `points just past the end of a block given back by ${givenEnd.by ?? 'the program'}` } };
    }
    return { ...told, said: { target: 'unknown', says: 'points outside the program\'s variables and heap blocks' } };
  };
  // Each address held resolved once for each type of the same name and
  // size it is said to point at: held → what it says (describe), or a list
  // of them where it is said to point at more than one; kept for the next
  // stop's read. And what each said, in the order first resolved.
  const resolved = new Map();
  const saidInOrder = [];
  const toldOf = (told, to, reference) => {
    if (told === undefined) return undefined;
    const name = to?.name;
    const size = to?.size;
    const matches = (each) => each.name === name && each.size === size && each.reference === reference;
    return Array.isArray(told) ? told.find(matches) : matches(told) ? told : undefined;
  };
  const resolve = (held, to, reference = false) => {
    const known = resolved.get(held);
    const now = toldOf(known, to, reference);
    if (now !== undefined) return now.said;
    const told = describe(held, to, reference, toldOf(earlierReading?.resolved.get(held), to, reference));
    if (known === undefined) resolved.set(held, told);
    else if (Array.isArray(known)) known.push(told);
    else resolved.set(held, [known, told]);
    saidInOrder.push(told.said);
    return told.said;
  };
  const pointer = (address, type) => resolve(Values.address(memory, address), type.to, type.kind === 'reference');
  const nameOf = (held, to) => (held === 0 ? null : resolve(held, to).target);
  // Every pointer resolved before any array chooses the elements it shows;
  // what each object's say, for its row to be kept.
  for (const object of [...objects, ...heap]) {
    object.said = [];
    for (const each of pointersIn(object)) {
      if (!each.text) object.said.push(resolve(each.held, each.to, each.reference));
    }
  }

  // The bytes at the stop before of the elements a library type kept at
  // `address` then (a vector's block, which may have been given back since
  // as the vector grew), or null where they were not there.
  const kept = (address, count, size) => {
    const block = blocksAt.startingAt(address, (each) => each.owner)?.block ??
      freed.findLast((gone) => gone.address === address);
    const earlier = block && before({ box: `heap${block.number}`, address: block.address });
    return earlier ? earlier.subarray(0, count * size) : null;
  };
  // One object inside a row: its value, and as its type has them its
  // members or elements, each changed or new as its bytes at the stop
  // before say (`earlier`, null where there were none); a pointer resolved,
  // but one that holds a string's characters, which its text already says.
  const part = (type, address, box, earlier, depth, text) => {
    const size = type?.size ?? 0;
    const bytes = copy(address, Math.min(size, BLOCK_BYTES));
    const shown = {
      box, type, address, size, bytes,
      value: Values.read(memory, address, type, nameOf),
      // Which of its bytes shown changed, and whether any did.
      changes: earlier === null ? [] : [...bytes].flatMap((byte, index) => (byte !== earlier[index] ? [index] : [])),
      changed: earlier !== null && Snapshot.differ(memory, address, earlier),
      fresh: earlier === null,
    };
    // A string is said by its text alone.
    const heard = Values.textIn(memory, address, type);
    if (heard !== null) shown.heard = heard;
    if (Values.isPointer(type) && !text) Object.assign(shown, pointer(address, type));
    return Object.assign(shown, Snapshot.inside(memory, type, address, box, earlier, depth, part, aims, text, kept));
  };

  // The stop before's row for an object, where it may be kept: read from
  // its own bytes, all as they were, nothing of it marked then, its
  // pointers saying what they said, the boxes within it pointed at the
  // same; `same(row)`: the rest of it is as it would be read now.
  const earlierRows = earlierReading?.rows;
  let keptByAims = false;
  const keptRow = (object, same) => {
    const row = earlierRows?.get(object.key);
    const facts = row && keptFacts.get(row);
    if (!facts || !same(row) || !unchanged(object) || !allSame(facts.said, object.said ?? [], sameSaid)) return null;
    if (facts.aims !== null) {
      if (facts.aims !== aims.of(row.box)) return null;
      keptByAims = true;
    }
    return row;
  };
  // What a row read now is kept with, where the next stop may keep it:
  // the boxes pointed at within it as its arrays were read.
  const mayKeep = (row, object, settled) => {
    if (!settled || !Snapshot.selfContained(row.type)) return;
    keptFacts.set(row, { said: object.said ?? [], aims: Snapshot.holdsArray(row.type) ? aims.of(row.box) : null });
  };

  // Each row is the stop before's own where it may be kept, else made now;
  // one made now is written to below, never once read returns it: it may be
  // the next stop's row too.
  aims.sealed = true;
  const rows = [];
  const rowsByKey = new Map();
  // Each row read now, with its object (null for the ghosts), for its bytes and parts below.
  const made = new Map();
  const add = (row, key, object) => {
    rows.push(row);
    rowsByKey.set(key, row);
    if (object !== undefined) made.set(row, object);
  };
  variables.forEach((variable, index) => {
    const object = objects[index];
    const group = variable.global ? 'global' : 'local';
    const frame = variable.global ? undefined : variable.frame ?? 0;
    const function_ = variable.global ? undefined : variable.function;
    const earlier = keptRow(object, (row) => row.name === variable.name && row.group === group && row.frame === frame &&
      row.function === function_ && row.type === variable.type && row.address === variable.address && row.size === object.size &&
      row.identity === variable.identity);
    if (earlier) {
      add(earlier, object.key);
      return;
    }
    const row = {
      name: variable.name, box: variable.name,
      group,
      // A local's frame: its depth on the call stack (0: innermost) and function.
      ...(variable.global ? {} : { frame, function: function_ }),
      type: variable.type, address: variable.address, size: object.size,
      ...(variable.identity === undefined ? {} : { identity: variable.identity }),
    };
    // A pointer's own row says what it points at in words of its own.
    row.value = Values.read(memory, row.address, row.type, Values.isPointer(row.type) ? () => null : nameOf);
    // A string is said by its text alone.
    row.heard = Values.textIn(memory, row.address, row.type) ?? row.value;
    if (Values.isPointer(row.type)) Object.assign(row, pointer(row.address, row.type));
    add(row, object.key, object);
  });
  // A block a library type keeps its elements in is drawn in it, not beside it.
  for (const object of heap.filter((each) => !each.owner)) {
    const { box, address, size, type, block } = object;
    const earlier = keptRow(object, (row) => row.block === block && row.type === type && row.box === box &&
      row.address === address && row.size === size);
    if (earlier) {
      add(earlier, object.key);
      continue;
    }
    const element = Values.elementOf(type);
    let value = `${size} bytes from ${block.by}`;
    if (Values.isCharacter(element)) value = Values.text(memory, address, element.size, size / element.size);
    else if (type?.kind === 'struct' && Values.unwrapped(type) === type) value = Values.read(memory, address, type, nameOf);
    // A block of one number (`new int(7)`, a unique_ptr's) is its value.
    else if (type && type.kind !== 'array' && type.kind !== 'struct') value = Values.read(memory, address, type, nameOf);
    add({ name: box, box, group: 'heap', block, type, held: type?.name ?? null, address, size, value }, object.key, object);
  }
  // A literal is drawn while something points at it: it is new at the
  // stop where nothing pointed at it before, as the stop before's bytes of
  // the variables and blocks say.
  let heldBefore = null;
  const pointedAtBefore = ({ address, size }) => {
    heldBefore ??= [...objects.map((object, index) => [object, before(variables[index].identity === undefined
      ? { box: object.box, address: object.address } : { identity: variables[index].identity })]),
    ...heap.map((object) => [object, before({ box: `heap${object.block.number}`, address: object.block.address })])]
      .flatMap(([object, earlier]) => (earlier?.length >= (object.type?.size ?? Infinity) ? Values.pointers(earlier, 0, object.type) : []))
      .map((each) => each.held);
    return heldBefore.some((held) => held >= address && held < address + size);
  };
  for (const object of texts.filter((each) => each.used)) {
    const { box, address, size, type } = object;
    const earlier = keptRow(object, (row) => row.type === type && row.box === box && row.address === address &&
      row.size === size && pointedAtBefore({ address, size }));
    if (earlier) {
      add(earlier, object.key);
      continue;
    }
    add({ name: box, box, group: 'text', type, held: type.name, address, size, value: Values.text(memory, address, 1, size),
      shownBefore: pointedAtBefore({ address, size }) }, object.key, object);
  }
  // The blocks given back that something still points at: one ghost, drawn once.
  // Each ghost is new at the stop its block was given back, and only there.
  const newlyGone = new Set(givenBack.map((gone) => gone.number));
  const ghosts = [...new Set(saidInOrder.filter((said) => said.gone).map((said) => said.gone))]
    .map((gone) => ({ ...gone, fresh: newlyGone.has(gone.number), changed: [] }));
  if (ghosts.length > 0) {
    const earlier = earlierRows?.get('freed');
    // Kept where the ghosts are of the same blocks, none of them new, what is left of the first as it was.
    if (earlier && !earlier.fresh && !ghosts.some((gone) => gone.fresh) && allSame(earlier.gone, ghosts, sameGone) &&
      earlier.bytes.length === Math.min(earlier.size, BLOCK_BYTES) && !Snapshot.differ(memory, earlier.address, earlier.bytes)) {
      add(earlier, 'freed');
    } else {
      add({
        name: 'freed', box: 'freed', group: 'freed', gone: ghosts, type: null, address: ghosts[0].address, size: ghosts[0].size,
        value: ghosts.map((gone) => `heap block ${gone.number}, ${gone.size} bytes, given back by ${gone.by ?? 'the program'}`)
          .join('; '),
      }, 'freed', null);
    }
  }

  for (const [row, object] of made) {
    const earlier = object ? earlierOf(object) : before(row);
    // A block's row shows its first bytes (a ghost's, what is left there); its elements show the rest.
    row.bytes = copy(row.address, row.block || row.gone ? Math.min(row.size, BLOCK_BYTES) : row.size);
    const ghosts = row.group === 'freed';
    row.fresh = ghosts ? row.gone.some((gone) => gone.fresh) : earlier === null || row.shownBefore === false;
    const shownBefore = row.shownBefore !== false;
    delete row.shownBefore;
    row.changed = earlier === null || ghosts ? [] : [...row.bytes].flatMap((byte, index) => (byte !== earlier[index] ? [index] : []));
    if (ghosts) continue;
    if (!row.type) {
      mayKeep(row, object, unchanged(object));
      continue;
    }
    // A structure that holds its characters through a pointer (a string)
    // says its text already: that pointer is not drawn as an arrow.
    const text = Values.textIn(memory, row.address, row.type) !== null;
    Object.assign(row, Snapshot.inside(memory, row.type, row.address, row.box, earlier, 0, part, aims, text, kept));
    mayKeep(row, object, shownBefore && unchanged(object));
  }
  readings.set(rows, { rows: rowsByKey, pointers: pointersNow, resolved });
  if (readings.size > READINGS_KEPT) readings.delete(readings.keys().next().value);
  return { rows, stale: keptByAims && aims.grown };
}

export const Snapshot = {
  // memory: the program's memory at the stop (a Uint8Array, addresses as
  // indices). variables: [{ name, address, type, global, frame, function }];
  // blocks: [{ number, address, size, by, type, line }] held; freed:
  // [{ number, address, size, by }] given back; literals: [{ address, size }]
  // the program's string literals. before(row): the bytes the row's object
  // held at the stop before (all of it), or null where it was not there
  // (told by the row's `identity`, a variable's, else its box and address);
  // what changed and what is new is told from it. since: the rows read at
  // the stop before, if they were, those unchanged handed back as they are.
  read(memory, facts, before = () => null, since = null) {
    const read = readRows(memory, facts, before, since);
    // A box pointed at found only once rows had been kept: read again, keeping none.
    return read.stale ? readRows(memory, facts, before, null).rows : read.rows;
  },

  // An array type of `count` `element`s, made once for each.
  arrayOf(element, count) {
    let made = arrayTypes.get(element);
    if (made === undefined) {
      made = new Map();
      arrayTypes.set(element, made);
    }
    let type = made.get(count);
    if (type === undefined) {
      type = { kind: 'array', name: `${element.name ?? 'element'}[${count}]`, size: element.size * count, count, of: element };
      made.set(count, type);
    }
    return type;
  },

  // Whether what an object of a type shows is read from its own bytes
  // alone, besides what its pointers say and which of its elements are
  // pointed at: not a string's text, a vector's elements, a shared block, a
  // character pointer's text. Told once per type.
  selfContained(type) {
    if (!type || typeof type !== 'object') return true;
    let known = selfContainedOf.get(type);
    if (known === undefined) {
      if (Values.isPointer(type)) known = !type.blocks && !Values.isCharacter(type.to);
      else if (type.kind === 'array') known = Snapshot.selfContained(type.of);
      else if (type.kind === 'struct') {
        known = !type.text && !type.elements && !type.blocks &&
          (type.members ?? []).every((member) => Snapshot.selfContained(member.type));
      } else known = true;
      selfContainedOf.set(type, known);
    }
    return known;
  },

  // Whether an object of a type holds an array, itself or at any depth of its members.
  holdsArray(type) {
    if (!type || typeof type !== 'object' || Values.isPointer(type)) return false;
    let known = arrayHeldOf.get(type);
    if (known === undefined) {
      arrayHeldOf.set(type, false);
      known = type.kind === 'array' || (type.kind === 'struct' && (type.members ?? []).some((member) => Snapshot.holdsArray(member.type)));
      arrayHeldOf.set(type, known);
    }
    return known;
  },

  // Whether the bytes at `address` differ from `earlier`.
  differ(memory, address, earlier) {
    for (let index = 0; index < earlier.length; ++index) if (memory[address + index] !== earlier[index]) return true;
    return false;
  },

  // The members or elements of an object of `type` at `address`, each read
  // by part(type, address, box, earlier, depth, text): { members },
  // { elements } or nothing. `earlier`: its bytes at the stop before, or
  // null. aims: the boxes pointed at (Aims). kept(address, count, size):
  // the bytes at the stop before of elements a library type keeps
  // elsewhere (a vector's), or null.
  inside(memory, type, address, box, earlier, depth, part, aims, text = false, kept = () => null) {
    type = Values.unwrapped(type);
    // A library string is its text: its parts are the library's, not the program's.
    if (!type || depth >= DEEPEST || type.text) return {};
    const within = (offset, size) => (earlier === null ? null : earlier.subarray(offset, offset + size));
    if (type.elements) {
      // A vector: its elements where it keeps them, those it did not have at the stop before new.
      const where = type.elements(memory, address);
      if (!where) return {};
      // Read against the elements it had at the stop before, wherever it kept them then.
      const before = earlier === null || earlier.length < type.size ? null : type.elements(earlier, 0);
      const size = type.of.size;
      let earlierElements = before ? kept(before.address, before.count, size) : null;
      if (earlierElements && before.count < where.count) {
        earlierElements = earlierElements.subarray(0, before.count * size);
      }
      const elements = Snapshot.elementsOf(memory, Snapshot.arrayOf(type.of, where.count), where.address, box, earlierElements,
        depth, part, aims, text);
      return { ...elements, count: where.count, capacity: where.capacity };
    }
    if (type.kind === 'struct') {
      return { members: (type.members ?? []).map((member) => ({
        name: member.name,
        ...(member.base ? { base: true } : {}),
        ...part(member.type, address + member.offset, `${box}.${member.name}`, within(member.offset, member.type?.size ?? 0),
          depth + 1, text),
      })) };
    }
    if (type.kind !== 'array' || !type.of) return {};
    return Snapshot.elementsOf(memory, type, address, box, earlier, depth, part, aims, text);
  },

  // The elements an array shows: its first few, its last, those pointed at
  // (or into) and those changed since the stop before (`earlier`, shorter
  // where some are new); each run of the rest one fold, but for a run of one,
  // which is shown. A character array is its text, unless a pointer ends on
  // one of its characters.
  elementsOf(memory, type, address, box, earlier, depth, part, aims, text) {
    const { count, of: element } = type;
    const size = element.size ?? 0;
    if (size === 0 || count === 0) return {};
    const prefix = `${box}[`;
    const aimed = aims.within(prefix);
    if (Values.isCharacter(Values.elementOf(type)) && aimed.length === 0) return {};
    const shown = new Set([...Array(Math.min(FIRST_ELEMENTS, count)).keys(), count - 1]);
    for (const target of aimed) {
      const index = Number(target.slice(prefix.length, target.indexOf(']', prefix.length)));
      if (Number.isInteger(index) && index < count) shown.add(index);
    }
    if (earlier !== null) {
      for (let byte = 0; byte < count * size; ++byte) {
        if (byte < earlier.length && memory[address + byte] === earlier[byte]) continue;
        shown.add(Math.floor(byte / size));
        byte = (Math.floor(byte / size) + 1) * size - 1;
      }
    }
    const within = (index) => (earlier === null || (index + 1) * size > earlier.length ? null
      : earlier.subarray(index * size, (index + 1) * size));
    const elements = [];
    const show = (index) => elements.push({
      index, ...part(element, address + index * size, `${box}[${index}]`, within(index), depth + 1, text),
    });
    let next = 0;
    for (const index of [...shown].sort((left, right) => left - right)) {
      if (index === next + 1) show(next);
      else if (index > next) elements.push({ fold: [next, index - 1], box: null, says: `[${next}…${index - 1}]` });
      show(index);
      next = index + 1;
    }
    return { elements };
  },

  // The objects inside an object of `type` at `address` (itself among them)
  // that keep their elements elsewhere (a vector): [{ box, address, count,
  // of }]; and the blocks library types say the types of: [{ address, type }].
  holders(memory, type, address, box, depth = 0, found = []) {
    if (!type || depth > DEEPEST || !Snapshot.mayHold(type)) return found;
    if (type.blocks) {
      found.push(...type.blocks(memory, address));
    } else if (type.elements) {
      const where = type.elements(memory, address);
      if (where) found.push({ box, address: where.address, count: where.count, of: type.of });
    } else if (type.kind === 'struct') {
      for (const member of type.members ?? []) {
        Snapshot.holders(memory, member.type, address + member.offset, `${box}.${member.name}`, depth + 1, found);
      }
    } else if (type.kind === 'array' && type.of?.size > 0) {
      for (let index = 0; index < type.count; ++index) {
        Snapshot.holders(memory, type.of, address + index * type.of.size, `${box}[${index}]`, depth + 1, found);
      }
    }
    return found;
  },

  // Whether a type has a vector (or another library type that keeps a
  // block) inside it anywhere, told once per type.
  mayHold(type) {
    if (!type || typeof type !== 'object') return false;
    if (type.blocks) return true;
    if (Values.isPointer(type)) return false;
    let known = mayHoldOf.get(type);
    if (known === undefined) {
      mayHoldOf.set(type, false);
      known = Boolean(type.elements) || (type.kind === 'array' ? Snapshot.mayHold(type.of)
        : type.kind === 'struct' && (type.members ?? []).some((member) => Snapshot.mayHold(member.type)));
      mayHoldOf.set(type, known);
    }
    return known;
  },

  // The deepest box within `object` that holds the address `held`: the one
  // that starts there and is of the type `to` (exact), else the deepest it
  // falls in. Boxes are named as the source would: `squares[10]`,
  // `grid[2][3]`, `heap2.next`, `outer.inner.target`, `buf[2]`. A pointer
  // to a base class at the start of an object of a class made from it ends
  // on the object; one into a library container's own parts (a list's end)
  // ends on the container.
  locate(object, held, to) {
    const wanted = to?.size ?? 0;
    // A character pointer at a character array's start points to its text.
    const fits = (type) => wanted === 0 || (type?.size === wanted && (type.kind === to.kind || type.name === to.name)) ||
      (Values.isCharacter(to) && type?.kind === 'array' && Values.isCharacter(type.of)) || Snapshot.derives(type, to);
    let { box, type, address } = object;
    for (let depth = 0; depth < DEEPEST; ++depth) {
      if (address === held && fits(type)) return { box, exact: true };
      if (type?.whole) return { box, exact: true };
      type = Values.unwrapped(type);
      if (type?.kind === 'array' && type.of?.size > 0) {
        const index = Math.floor((held - address) / type.of.size);
        if (index >= type.count) break;
        box = `${box}[${index}]`;
        address += index * type.of.size;
        type = type.of;
      } else if (type?.kind === 'struct') {
        const member = (type.members ?? []).findLast((each) => each.offset <= held - address &&
          held - address < each.offset + (each.type?.size ?? 0));
        if (!member) break;
        box = `${box}.${member.name}`;
        address += member.offset;
        type = member.type;
      } else {
        break;
      }
    }
    return { box, exact: address === held && (wanted === 0 || !type) };
  },

  // Whether a class is made from `base` (its base part at its start, at any depth).
  derives(type, base) {
    for (let depth = 0; depth < DEEPEST && type?.kind === 'struct' && base?.name; ++depth) {
      const first = (type.members ?? []).find((member) => member.base && member.offset === 0);
      if (!first) return false;
      if (first.type?.name === base.name) return true;
      type = first.type;
    }
    return false;
  },

  // The box that holds `box`: `heap1` for `heap1[3]`, `outer.inner` for `outer.inner.target`; null for a row's own.
  parent(box) {
    const found = box.match(/^(.*?)(\[[^\]]*\]|\.[^.[]+)$/);
    return found && found[1] !== '' ? found[1] : null;
  },

  // Every pointer among the rows, at any depth: each pointer's row, each
  // member and each element shown that is a pointer, named by its box.
  pointers(rows) {
    const found = [];
    const walk = (thing) => {
      if (thing.target !== undefined) found.push(thing);
      for (const each of [...(thing.members ?? []), ...(thing.elements ?? [])]) if (each.box) walk({ ...each, name: each.box });
    };
    for (const row of rows) walk(row);
    return found;
  },

  // The pointers among a row's members and elements, at any depth, named by their box: 'array.elements_'.
  memberPointers(row) {
    return Snapshot.pointers([row]).filter((pointer) => pointer !== row && pointer.box !== row.box);
  },

  // Whether a row or a part is a string, said by its text (`heard`) rather than its members.
  isText(thing) {
    return thing.heard !== undefined && thing.heard !== thing.value;
  },

  // How a screen reader says a box's name: heap3 as "heap block 3", heap3[0]
  // as "element 0 of heap block 3", heap2.next as "next of heap block 2",
  // grid[2][3] as "element 3 of element 2 of grid", heap1[end] as "heap block
  // 1" (its relation says "just past the end of"), text1 as "string literal 1".
  spoken(box) {
    const element = box.match(/^(.*)\[(\d+|end)\]$/);
    if (element) return element[2] === 'end' ? Snapshot.spoken(element[1]) : `element ${element[2]} of ${Snapshot.spoken(element[1])}`;
    const member = box.match(/^(.*)\.([^.[\]]+)$/);
    if (member && /^(heap|text)\d+|\]/.test(member[1])) return `${member[2]} of ${Snapshot.spoken(member[1])}`;
    return box.replace(/^heap(\d+)$/, 'heap block $1').replace(/^text(\d+)$/, 'string literal $1');
  },
};
