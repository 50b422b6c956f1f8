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
//     elements?, and for a pointer target/relation/object/says/gone }]
//   elements: [{ index, box, type, ... as a member } | { fold: [first, last], box: null, says }]
// Heap blocks no longer have rows of their own per element (`heap1[0]`): the
// block's row holds them as `elements`.

import { Values } from './values.js';

// The elements an array shows besides its last, those pointed at and those changed: its first few.
const FIRST_ELEMENTS = 3;
// The bytes a block's own row shows: its first.
const BLOCK_BYTES = 16;
// How deep objects nest inside one another before the rest is left unread.
const DEEPEST = 8;

export const Snapshot = {
  // memory: the program's memory at the stop (a Uint8Array, addresses as
  // indices). variables: [{ name, address, type, global, frame, function }];
  // blocks: [{ number, address, size, by, type, line }] held; freed:
  // [{ number, address, size, by }] given back; literals: [{ address, size }]
  // the program's string literals. before(row): the bytes the row's object
  // held at the stop before (all of it), or null where it was not there
  // (told by the row's `identity`, a variable's, else its box and address);
  // what changed and what is new is told from it.
  read(memory, { variables, blocks = [], freed = [], literals = [] }, before = () => null) {
    const copy = (address, size) => memory.slice(address, Math.min(address + size, memory.length));
    const inRange = (object, held) => held >= object.address && held < object.address + object.size;

    // Every object a pointer can end on: variables, blocks (typed below)
    // and literals, each { box, address, size, type }.
    const objects = variables.map((variable) => ({
      box: variable.name, address: variable.address, size: variable.type?.size ?? 0, type: variable.type,
    }));
    const heap = blocks.map((block) => ({
      box: `heap${block.number}`, address: block.address, size: block.size, type: null, block, width: 0,
    }));
    const texts = literals.map((literal, index) => ({
      box: `text${index + 1}`, address: literal.address, size: literal.size, literal,
      type: Snapshot.arrayOf({ kind: 'char', name: 'char', size: 1, signed: true }, literal.size),
    }));

    // Each block read as the widest type a pointer into it says: the
    // pointers in variables first, then those in blocks so read (a list's
    // next node); a block no pointer says is read as the type it was handed
    // out for, when that is known.
    const pending = objects.flatMap((object) => Values.pointers(memory, object.address, object.type));
    const offer = (block, type, offset) => {
      const element = Values.elementOf(type);
      const size = element?.size ?? 0;
      if (size === 0 || type.size <= block.width || type.size > block.size || offset % size !== 0 || block.size % size !== 0) {
        return;
      }
      block.width = type.size;
      block.type = type.size === block.size ? type : size === block.size ? element : Snapshot.arrayOf(element, block.size / size);
      pending.push(...Values.pointers(memory, block.address, block.type));
    };
    let followed = 0;
    const follow = () => {
      while (followed < pending.length) {
        const { held, to } = pending[followed++];
        const block = to && heap.find((each) => inRange(each, held));
        if (block) offer(block, to, held - block.address);
      }
    };
    follow();
    for (const block of heap) {
      if (block.width > 0 || !block.block.type) continue;
      offer(block, block.block.type, 0);
      follow();
    }

    // What an address is: the deepest box that starts there and is of the
    // type that points at it, else the deepest it falls in; just past the
    // end of an array or a block; a block given back; or nothing known.
    // Every box a pointer ends on, and those that hold it, is kept, so that
    // the elements pointed at are shown.
    const pointedAt = new Set();
    const everything = [...objects, ...heap, ...texts];
    const describe = (held, to, reference = false) => {
      if (held === 0) return { target: 'null', says: 'is null' };
      const reaches = (relation, box) => {
        for (let at = box; at; at = Snapshot.parent(at)) pointedAt.add(at);
        const object = Snapshot.spoken(box);
        return { target: box, relation, object, says: `${relation} ${object}` };
      };
      const around = everything.find((object) => inRange(object, held));
      if (around) {
        around.used = true;
        const { box, exact } = Snapshot.locate(around, held, to);
        return reaches(reference ? 'refers to' : exact ? 'points to' : 'points into', box);
      }
      const past = everything.find((object) => object.size > 0 && object.address + object.size === held &&
        (object.block || object.type?.kind === 'array' || Values.unwrapped(object.type)?.kind === 'array'));
      if (past) return reaches('points just past the end of', `${past.box}[end]`);
      const given = freed.findLast((gone) => held >= gone.address && held < gone.address + gone.size);
      if (given) return { target: 'freed', gone: given, says: `points into a block given back by ${given.by ?? 'the program'}` };
      const givenEnd = freed.findLast((gone) => held === gone.address + gone.size);
      if (givenEnd) {
        return { target: 'freed', gone: givenEnd,
          says: `points just past the end of a block given back by ${givenEnd.by ?? 'the program'}` };
      }
      return { target: 'unknown', says: 'points outside the program\'s variables and heap blocks' };
    };
    const resolved = new Map();
    const resolve = (held, to, reference = false) => {
      const key = `${held}:${to?.name}:${to?.size}:${reference}`;
      if (!resolved.has(key)) resolved.set(key, describe(held, to, reference));
      return resolved.get(key);
    };
    const pointer = (address, type) => resolve(Values.address(memory, address), type.to, type.kind === 'reference');
    const nameOf = (held, to) => (held === 0 ? null : resolve(held, to).target);
    // Every pointer resolved before any array chooses the elements it shows.
    for (const object of [...objects, ...heap]) {
      for (const each of Values.pointers(memory, object.address, object.type)) {
        if (!each.text) resolve(each.held, each.to, each.reference);
      }
    }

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
      return Object.assign(shown, Snapshot.inside(memory, type, address, box, earlier, depth, part, pointedAt, text));
    };

    const rows = variables.map((variable, index) => {
      const row = {
        name: variable.name, box: variable.name,
        group: variable.global ? 'global' : 'local',
        // A local's frame: its depth on the call stack (0: innermost) and function.
        ...(variable.global ? {} : { frame: variable.frame ?? 0, function: variable.function }),
        type: variable.type, address: variable.address, size: objects[index].size,
        ...(variable.identity === undefined ? {} : { identity: variable.identity }),
      };
      // A pointer's own row says what it points at in words of its own.
      row.value = Values.read(memory, row.address, row.type, Values.isPointer(row.type) ? () => null : nameOf);
      // A string is said by its text alone.
      row.heard = Values.textIn(memory, row.address, row.type) ?? row.value;
      if (Values.isPointer(row.type)) Object.assign(row, pointer(row.address, row.type));
      return row;
    });
    for (const { box, address, size, type, block } of heap) {
      const element = Values.elementOf(type);
      let value = `${size} bytes from ${block.by}`;
      if (Values.isCharacter(element)) value = Values.text(memory, address, element.size, size / element.size);
      else if (type?.kind === 'struct' && Values.unwrapped(type) === type) value = Values.read(memory, address, type, nameOf);
      rows.push({ name: box, box, group: 'heap', block, type, held: type?.name ?? null, address, size, value });
    }
    for (const { box, address, size, type } of texts.filter((each) => each.used)) {
      rows.push({ name: box, box, group: 'text', type, held: type.name, address, size, value: Values.text(memory, address, 1, size) });
    }
    // The blocks given back that something still points at: one ghost, drawn once.
    const ghosts = [...new Set([...resolved.values()].filter((said) => said.gone).map((said) => said.gone))];
    if (ghosts.length > 0) {
      rows.push({
        name: 'freed', box: 'freed', group: 'freed', gone: ghosts, type: null, address: ghosts[0].address, size: ghosts[0].size,
        value: ghosts.map((gone) => `heap block ${gone.number}, ${gone.size} bytes, given back by ${gone.by ?? 'the program'}`)
          .join('; '),
      });
    }

    for (const row of rows) {
      const earlier = before(row);
      // A block's row shows its first bytes (a ghost's, what is left there); its elements show the rest.
      row.bytes = copy(row.address, row.block || row.gone ? Math.min(row.size, BLOCK_BYTES) : row.size);
      row.fresh = earlier === null;
      row.changed = earlier === null ? [] : [...row.bytes].flatMap((byte, index) => (byte !== earlier[index] ? [index] : []));
      if (row.group === 'freed' || row.group === 'text' || !row.type) continue;
      // A structure that holds its characters through a pointer (a string)
      // says its text already: that pointer is not drawn as an arrow.
      const text = Values.textIn(memory, row.address, row.type) !== null;
      Object.assign(row, Snapshot.inside(memory, row.type, row.address, row.box, earlier, 0, part, pointedAt, text));
    }
    return rows;
  },

  // An array type of `count` `element`s.
  arrayOf(element, count) {
    return { kind: 'array', name: `${element.name ?? 'element'}[${count}]`, size: element.size * count, count, of: element };
  },

  // Whether the bytes at `address` differ from `earlier`.
  differ(memory, address, earlier) {
    for (let index = 0; index < earlier.length; ++index) if (memory[address + index] !== earlier[index]) return true;
    return false;
  },

  // The members or elements of an object of `type` at `address`, each read
  // by part(type, address, box, earlier, depth, text): { members },
  // { elements } or nothing. `earlier`: its bytes at the stop before, or null.
  inside(memory, type, address, box, earlier, depth, part, pointedAt, text = false) {
    type = Values.unwrapped(type);
    // A library string is its text: its parts are the library's, not the program's.
    if (!type || depth >= DEEPEST || Values.isLibraryString(type)) return {};
    const within = (offset, size) => (earlier === null ? null : earlier.subarray(offset, offset + size));
    if (type.kind === 'struct') {
      return { members: (type.members ?? []).map((member) => ({
        name: member.name,
        ...part(member.type, address + member.offset, `${box}.${member.name}`, within(member.offset, member.type?.size ?? 0),
          depth + 1, text),
      })) };
    }
    if (type.kind !== 'array' || !type.of || Values.isCharacter(Values.elementOf(type))) return {};
    const { count, of: element } = type;
    const size = element.size ?? 0;
    if (size === 0 || count === 0) return {};
    // Shown: the first few, the last, those pointed at (or into), those changed since the stop before.
    const shown = new Set([...Array(Math.min(FIRST_ELEMENTS, count)).keys(), count - 1]);
    const prefix = `${box}[`;
    for (const target of pointedAt) {
      if (!target.startsWith(prefix)) continue;
      const index = Number(target.slice(prefix.length, target.indexOf(']', prefix.length)));
      if (Number.isInteger(index) && index < count) shown.add(index);
    }
    if (earlier !== null) {
      for (let byte = 0; byte < count * size; ++byte) {
        if (memory[address + byte] === earlier[byte]) continue;
        shown.add(Math.floor(byte / size));
        byte = (Math.floor(byte / size) + 1) * size - 1;
      }
    }
    const elements = [];
    let next = 0;
    const fold = (last) => elements.push({ fold: [next, last], box: null, says: `[${next}…${last}]` });
    for (const index of [...shown].sort((left, right) => left - right)) {
      if (index > next) fold(index - 1);
      elements.push({ index, ...part(element, address + index * size, `${box}[${index}]`, within(index * size, size), depth + 1, text) });
      next = index + 1;
    }
    return { elements };
  },

  // The deepest box within `object` that holds the address `held`: the one
  // that starts there and is of the type `to` (exact), else the deepest it
  // falls in. Boxes are named as the source would: `squares[10]`,
  // `grid[2][3]`, `heap2.next`, `outer.inner.target`.
  locate(object, held, to) {
    const wanted = to?.size ?? 0;
    // A character pointer at a character array's start points to its text.
    const fits = (type) => wanted === 0 || (type?.size === wanted && (type.kind === to.kind || type.name === to.name)) ||
      (Values.isCharacter(to) && type?.kind === 'array' && Values.isCharacter(type.of));
    let { box, type, address } = object;
    for (let depth = 0; depth < DEEPEST; ++depth) {
      if (address === held && fits(type)) return { box, exact: true };
      type = Values.unwrapped(type);
      if (type?.kind === 'array' && type.of?.size > 0 && !Values.isCharacter(type.of)) {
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
