// What a program holds at a stop, read from its memory there: a row for each
// of its variables (the program-level ones it uses, then its function's),
// and for each heap block it holds, read as the pointers into the block say
// its elements are. Each pointer is resolved to the row it points at.

import { Values } from './values.js';

// The elements a block shows besides those pointed at: its first few.
const FIRST_ELEMENTS = 3;
// The bytes a block's own row shows: its first.
const BLOCK_BYTES = 16;

export const Snapshot = {
  // variables: [{ name, address, type, global, frame, function }]; blocks:
  // [{ number, address, size, by }] held; freed: [{ address, size, by }] given
  // back. Gives rows: { name, group, type, address, bytes, value, heard,
  // target, says }, `heard` the value as it is said, `target` and `says` for
  // pointers only, with `relation` and `object` when the target is a row,
  // `gone` (the block) when it is a block given back; a local's `frame` and
  // `function`; a structure's `members` [{ name, value }], a pointer among
  // them with `target`, `says` and the rest as a pointer's row has.
  read(memory, variables, blocks, freed) {
    const copy = (address, size) => memory.slice(address, Math.min(address + size, memory.length));
    const rows = variables.map((variable) => ({
      name: variable.name,
      group: variable.global ? 'global' : 'local',
      // A local's frame: its depth on the call stack (0: innermost) and function.
      ...(variable.global ? {} : { frame: variable.frame ?? 0, function: variable.function }),
      type: variable.type,
      address: variable.address,
      size: variable.type.size,
    }));

    // The pointers of every variable, itself or among its members.
    const pointers = variables.flatMap((variable) =>
      Values.pointers(memory, variable.address, variable.type));
    const inBlock = (block, address) => address >= block.address && address < block.address + block.size;

    // Each block: its element type from the first pointer into it that says
    // one, its first elements and every element pointed at.
    for (const block of blocks) {
      const name = `heap${block.number}`;
      const into = pointers.filter((pointer) => inBlock(block, pointer.held) && pointer.to && pointer.to.size > 0);
      // Read as the widest pointer into it says, so that one more pointer to
      // an element does not rename it; named as that pointer's type when it
      // covers the whole block.
      const widest = into.reduce((best, pointer) => (best && best.to.size >= pointer.to.size ? best : pointer), null);
      const element = widest ? Values.elementOf(widest.to) : null;
      const whole = widest?.to.size === block.size && widest.to.name ? widest.to.name : null;
      const blockRow = {
        name, group: 'heap', address: block.address, size: Math.min(block.size, BLOCK_BYTES), block, element,
        type: element ? { kind: 'array', name: whole ?? `${element.name ?? 'element'}[${Math.floor(block.size / element.size)}]`,
          of: element, count: Math.floor(block.size / element.size), size: block.size } : null,
      };
      rows.push(blockRow);
      if (!element || Values.isCharacter(element)) continue;
      const count = Math.floor(block.size / element.size);
      const indices = new Set(Array.from({ length: Math.min(FIRST_ELEMENTS, count) }, (_, index) => index));
      for (const pointer of into) {
        const offset = pointer.held - block.address;
        if (pointer.to.size === element.size && offset % element.size === 0) indices.add(offset / element.size);
      }
      for (const index of [...indices].sort((left, right) => left - right)) {
        if (index >= count) continue;
        rows.push({ name: `${name}[${index}]`, group: 'heap', type: element, address: block.address + index * element.size,
          size: element.size, element: true });
      }
    }

    // What an address is: the row that starts there and is as big as what
    // points at it, else the row it falls in; a block given back; or nothing.
    const variableRows = rows.filter((row) => !row.block);
    const describe = (held, to) => {
      if (held === 0) return { target: 'null', says: 'is null' };
      const reaches = (relation, row, object) => ({ target: row.name, relation, object, says: `${relation} ${object}` });
      const size = to?.size || 0;
      const exact = variableRows.find((row) => row.address === held && (size === 0 || row.size === size));
      if (exact) return reaches('points to', exact, Snapshot.spoken(exact.name));
      const block = rows.find((row) => row.block && inBlock(row.block, held));
      if (block) {
        const whole = held === block.address && (size === 0 || size === block.block.size || !block.element);
        return reaches(whole ? 'points to' : 'points into', block, `heap block ${block.block.number}`);
      }
      const around = variableRows.find((row) => held >= row.address && held < row.address + row.size);
      if (around) return reaches('points into', around, Snapshot.spoken(around.name));
      const given = freed.findLast((gone) => inBlock(gone, held));
      if (given) return { target: 'freed', gone: given, says: `points into a block given back by ${given.by ?? 'the program'}` };
      return { target: 'unknown', says: 'points outside the program\'s variables and heap blocks' };
    };
    const nameOf = (held) => (held === 0 ? null : describe(held, null).target);

    for (const row of rows) {
      row.bytes = copy(row.address, row.size);
      if (row.block) {
        const { block, element } = row;
        row.value = element && Values.isCharacter(element)
          ? Values.text(memory, block.address, element.size, Math.floor(block.size / element.size))
          : `${block.size} bytes from ${block.by}`;
        continue;
      }
      // A pointer's own row says what it points at in words of its own.
      const pointer = Values.isPointer(row.type);
      row.value = Values.read(memory, row.address, row.type, pointer ? () => null : nameOf);
      // A string is said by its text alone.
      row.heard = Values.textIn(memory, row.address, row.type) ?? row.value;
      if (pointer) Object.assign(row, describe(Values.address(memory, row.address), row.type.to));
      // A structure's members each read as its type says, for those who draw
      // them apart; a member that is a pointer resolved as a pointer's row is,
      // but for a string's, which its text already says.
      if (row.type?.kind === 'struct') {
        const text = Values.textIn(memory, row.address, row.type) !== null;
        row.members = (row.type.members ?? []).map((member) => {
          const address = row.address + member.offset;
          const value = Values.read(memory, address, member.type, nameOf, 1);
          if (text || !Values.isPointer(member.type)) return { name: member.name, value };
          return { name: member.name, value, ...describe(Values.address(memory, address), member.type.to) };
        });
      }
    }
    return rows;
  },

  // The pointers among a structure's members, named as the picture and the
  // panel say them: 'array.elements_'.
  memberPointers(row) {
    return (row.members ?? []).filter((member) => member.target !== undefined)
      .map((member) => ({ ...member, name: `${row.name}.${member.name}` }));
  },

  // Every pointer among the rows: each pointer's row, each structure's members that are pointers.
  pointers(rows) {
    return rows.flatMap((row) => [...(row.target !== undefined ? [row] : []), ...Snapshot.memberPointers(row)]);
  },

  // How a screen reader says a row's name: heap3[0] as "element 0 of heap
  // block 3", heap3 as "heap block 3".
  spoken(name) {
    const element = name.match(/^heap(\d+)\[(\d+)\]$/);
    if (element) return `element ${element[2]} of heap block ${element[1]}`;
    return name.replace(/^heap(\d+)$/, 'heap block $1');
  },
};
