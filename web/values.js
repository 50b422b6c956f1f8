// A value read out of a program's memory as its type says, the type being
// what the compiler's debug information tells of it (the stepping build
// hands it over): { kind, name, size, signed, to, of, count, members }, or
// a library type's view (formatters/index.js), which may read its own text
// (`text`) or its elements kept elsewhere (`elements`).
// Memory is little-endian, as WebAssembly's is; an address is 32 bits.

const hex = (value, digits) => value.toString(16).toUpperCase().padStart(digits, '0');
const bytesText = (bytes) => [...bytes].map((byte) => hex(byte, 2)).join(' ');

// The longest text and the most elements a value shows before it says "…".
const MOST_CHARACTERS = 64;
const MOST_ELEMENTS = 8;
// Whether each type holds a pointer, as told once (Values.holdsPointers).
const holding = new WeakMap();
// Each memory's view for its numbers, made once: a stop's read asks for
// thousands of them.
const views = new WeakMap();
const viewOf = (memory) => {
  let view = views.get(memory);
  if (view === undefined) {
    view = new DataView(memory.buffer, memory.byteOffset);
    views.set(memory, view);
  }
  return view;
};

export const Values = {
  hex,
  bytesText,

  // What kind of value a type is: a reference holds an address as a pointer does.
  isPointer: (type) => type?.kind === 'pointer' || type?.kind === 'reference',
  isCharacter: (type) => type?.kind === 'char',

  // What one element is when memory is read as a run of `type`s: an array's
  // element, or the element of a type that only wraps an array (a struct of
  // one array member), else the type itself.
  elementOf(type) {
    for (let depth = 0; depth < 16; ++depth) {
      const inner = Values.unwrapped(type);
      if (inner?.kind !== 'array') return type;
      type = inner.of;
    }
    return type;
  },

  // A structure that only wraps an array (one array member at its start) as
  // that array, under the structure's name; any other type as it is.
  unwrapped(type) {
    if (type?.kind !== 'struct' || type.members?.length !== 1) return type;
    const [only] = type.members;
    if (only.offset !== 0 || only.type?.kind !== 'array') return type;
    return { ...only.type, name: type.name ?? only.type.name };
  },

  // The unsigned 32-bit number at `address` (a pointer's value).
  address(memory, address) {
    return viewOf(memory).getUint32(address, true);
  },

  // A number of `size` bytes at `address`.
  number(memory, address, size, signed) {
    if (address < 0 || address + size > memory.length) return null;
    const view = viewOf(memory);
    switch (size) {
      case 1: return signed ? view.getInt8(address) : view.getUint8(address);
      case 2: return signed ? view.getInt16(address, true) : view.getUint16(address, true);
      case 4: return signed ? view.getInt32(address, true) : view.getUint32(address, true);
      case 8: return signed ? view.getBigInt64(address, true) : view.getBigUint64(address, true);
      default: return null;
    }
  },

  // A character's code as text, escaped where it would not show.
  escape(code) {
    const escapes = { 0: '\\0', 9: '\\t', 10: '\\n', 13: '\\r', 34: '\\"', 39: "\\'", 92: '\\\\' };
    return escapes[code] ?? (code < 32 || code === 127 ? `\\x${hex(code, 2)}` : String.fromCharCode(code));
  },

  // Characters of `size` bytes each from `address`, up to the first NUL or
  // `count` of them, quoted.
  text(memory, address, size, count = Infinity) {
    let text = '';
    for (let index = 0; index < count; ++index) {
      const code = Values.number(memory, address + index * size, size, false);
      if (code === null || code === 0) break;
      if (index === MOST_CHARACTERS) return `"${text}…"`;
      text += Values.escape(code);
    }
    return `"${text}"`;
  },

  // The value at `address` as `type` reads it, in words a learner reads;
  // `name(address)` names what a pointer holds the address of, if anything.
  read(memory, address, type, name = () => null, depth = 0) {
    if (!type) return '';
    type = Values.unwrapped(type);
    switch (type.kind) {
      case 'int':
      case 'enum':
        return String(Values.number(memory, address, type.size, type.signed) ?? '');
      case 'bool':
        return String(Values.number(memory, address, type.size, false) !== 0);
      case 'char': {
        const code = Values.number(memory, address, type.size, false);
        return code === null ? '' : `${code} '${Values.escape(code)}'`;
      }
      case 'float': {
        const view = viewOf(memory);
        return String(type.size === 8 ? view.getFloat64(address, true) : view.getFloat32(address, true));
      }
      case 'pointer':
      case 'reference': {
        const held = Values.address(memory, address);
        if (held === 0) return 'null';
        const named = name(held, type.to);
        const to = Values.isCharacter(type.to) ? ` ${Values.text(memory, held, type.to.size)}` : '';
        return `${hex(held, 8)}${named ? ` (${named})` : ''}${to}`;
      }
      case 'array': {
        if (Values.isCharacter(type.of)) return Values.text(memory, address, type.of.size, type.count);
        const shown = Math.min(type.count, MOST_ELEMENTS);
        const elements = [];
        for (let index = 0; index < shown; ++index) {
          elements.push(Values.read(memory, address + index * type.of.size, type.of, name, depth + 1));
        }
        return `[${elements.join(', ')}${type.count > shown ? ', …' : ''}]`;
      }
      case 'struct': {
        // A library type as its formatter reads it (formatters/): a string's text, a vector's elements.
        if (type.text) return type.text(memory, address) ?? '';
        if (type.elements) return Values.heldElements(memory, address, type, name, depth);
        if (depth > 2) return '{…}';
        const members = (type.members ?? []).map((member) =>
          `${member.name}: ${Values.read(memory, address + member.offset, member.type, name, depth + 1)}`);
        // A structure that holds its characters through a pointer (a string) reads first as their text.
        const text = Values.textIn(memory, address, type);
        return `${text ? `${text} ` : ''}{ ${members.join(', ')} }`;
      }
      default:
        return '';
    }
  },

  // The elements a library type keeps elsewhere (a vector's), read as an
  // array is, after their count and the room there is for them.
  heldElements(memory, address, type, name = () => null, depth = 0) {
    const where = type.elements(memory, address);
    if (!where) return '';
    const elements = Values.read(memory, where.address, { kind: 'array', count: where.count, of: type.of }, name, depth);
    return `size ${where.count}, capacity ${where.capacity}: ${elements}`;
  },

  // The quoted text of a structure that holds its characters through a
  // pointer or in place (a string), else null.
  textIn(memory, address, type) {
    if (type?.text) return type.text(memory, address);
    if (type?.kind !== 'struct') return null;
    const characters = (type.members ?? []).find((member) =>
      member.type?.kind === 'pointer' && Values.isCharacter(member.type.to));
    const held = characters ? Values.address(memory, address + characters.offset) : 0;
    return held !== 0 ? Values.text(memory, held, characters.type.to.size) : null;
  },

  // The pointers a value of `type` at `address` holds, itself, among its
  // members or its elements, at any depth: [{ address, type, held, to,
  // reference, text }], `text` for the one that holds a string's characters.
  pointers(memory, address, type, depth = 0, found = []) {
    // A library string's pointer to its characters is its own business: its
    // text says them; a vector's elements are read where they are kept.
    if (!type || depth > 8 || !Values.holdsPointers(type) || type.text || type.elements) return found;
    if (Values.isPointer(type)) {
      found.push({ address, type, held: Values.address(memory, address), to: type.to, reference: type.kind === 'reference' });
    } else if (type.kind === 'struct') {
      const text = Values.textIn(memory, address, type) !== null;
      for (const member of type.members ?? []) {
        const before = found.length;
        Values.pointers(memory, address + member.offset, member.type, depth + 1, found);
        if (text) for (const each of found.slice(before)) each.text = true;
      }
    } else if (type.kind === 'array' && type.of?.size > 0) {
      for (let index = 0; index < type.count; ++index) {
        Values.pointers(memory, address + index * type.of.size, type.of, depth + 1, found);
      }
    }
    return found;
  },

  // Whether a value of `type` holds a pointer anywhere, told once per type
  // (a type may be a cyclic graph: a pointer's target is not looked into).
  holdsPointers(type) {
    if (!type || typeof type !== 'object') return false;
    if (Values.isPointer(type)) return true;
    let known = holding.get(type);
    if (known === undefined) {
      holding.set(type, false);
      known = type.kind === 'array' ? Values.holdsPointers(type.of)
        : type.kind === 'struct' && (type.members ?? []).some((member) => Values.holdsPointers(member.type));
      holding.set(type, known);
    }
    return known;
  },
};
