// The C++ library's types as a learner knows them, apart from the reader of
// the program's own types (snapshot.js, values.js): one formatter per
// library type, each in a file of its own, listed in FORMATTERS below (and,
// as every module, named in the stepping bundle's entry, stepping-code.js).
//
// A formatter is { name, pattern, view(type, tools) }:
//   pattern  a RegExp matched against the type's name as the debug
//            information spells it, inline namespace and all
//            (`std::vector<int, std::__2::allocator<int> >`);
//   view     given the library's type (its members, size and template
//            `arguments` as the stepping build tells them), null where it
//            is not laid out as the formatter knows (it is then read as
//            itself), else the type its objects are read as instead: a
//            plain type that the reader draws as any other (a struct whose
//            members are named as a learner knows them, at the library's
//            offsets; a pointer; an array), named as the source would name
//            it (`std::vector<int>`), aligned as the library's type (`align`,
//            told from it where the view leaves it out). Besides a plain
//            type's fields it may carry
//              text(memory, address)      its quoted text, or null before it
//                                         is made (a string: said by its
//                                         text, no parts drawn);
//              elements(memory, address)  { address, count, capacity } of
//                                         elements it keeps elsewhere (a
//                                         vector's heap block): drawn inside
//                                         it, the block not drawn again;
//              of                         with elements: their type;
//              whole: true                a pointer to a part of it ends on
//                                         it (a list's end);
//              blocks(memory, address)    [{ address, type }]: heap blocks it
//                                         keeps, read as those types (a
//                                         shared pointer's value and counts).
//   tools    what a view is made with: { viewOf (the view of any type: a
//            template argument's), named, arrayOf, pointerTo, alignOf,
//            roundUp, firstPointer, pointee }.
// A type no formatter matches is read as itself, its members' types viewed.
import { arrayFormatter } from './array.js';
import { listFormatter } from './list.js';
import { mapFormatter } from './map.js';
import { setFormatter } from './set.js';
import { sharedPointerFormatter } from './shared-ptr.js';
import { stringFormatter } from './string.js';
import { uniquePointerFormatter } from './unique-ptr.js';
import { vectorFormatter } from './vector.js';

export const FORMATTERS = [
  stringFormatter, vectorFormatter, arrayFormatter, uniquePointerFormatter, sharedPointerFormatter, listFormatter,
  mapFormatter, setFormatter,
];

// Template arguments a learner never writes: the library's defaults.
const DEFAULTS = /^std::(allocator|char_traits|less|default_delete)</;

// The top-level arguments of a template's name: 'a<b, c<d> >' → ['b', 'c<d>'].
function argumentsOf(name) {
  const open = name.indexOf('<');
  if (open < 0 || !name.endsWith('>')) return null;
  const found = [];
  let depth = 0;
  let start = open + 1;
  for (let at = open + 1; at < name.length - 1; ++at) {
    if (name[at] === '<') ++depth;
    else if (name[at] === '>') --depth;
    else if (name[at] === ',' && depth === 0) {
      found.push(name.slice(start, at).trim());
      start = at + 1;
    }
  }
  found.push(name.slice(start, name.length - 1).trim());
  return { head: name.slice(0, open), found };
}

const views = new WeakMap();

export const Formatters = {
  // A library type's name as the source writes it: no inline namespace, no
  // default arguments (`std::map<std::string, int>`).
  named(name) {
    if (typeof name !== 'string') return name;
    name = name.replace(/std::__\d+::/g, 'std::').replace(/ \*/g, '*').replace(/\b(\d+)U?L{0,2}\b/g, '$1');
    if (/^std::basic_string<char(,|>)/.test(name)) return 'std::string';
    const parts = argumentsOf(name);
    if (!parts) return name;
    const kept = parts.found.filter((each) => !DEFAULTS.test(each)).map((each) => Formatters.named(each));
    return `${parts.head}<${kept.join(', ')}>`;
  },

  // The formatter of a type, if any.
  of(type) {
    if (type?.kind !== 'struct' || typeof type.name !== 'string') return null;
    return FORMATTERS.find((formatter) => formatter.pattern.test(type.name)) ?? null;
  },

  // The type as the reader reads it: a library type as its formatter's
  // view, a structure without what the compiler adds (a vtable pointer) or
  // what holds nothing (an empty base), every type inside it viewed too.
  // Told once per type; a type that reaches itself stays one object.
  viewOf(type) {
    if (!type || typeof type !== 'object') return type;
    const known = views.get(type);
    if (known) return known;
    const formatter = Formatters.of(type);
    if (formatter) {
      const view = formatter.view(type, TOOLS);
      if (view) {
        // Its alignment as the library's type has it, which its view's parts may not say.
        view.align ??= alignOf(type);
        views.set(type, view);
        return view;
      }
    }
    const view = { ...type };
    views.set(type, view);
    if (type.to) view.to = Formatters.viewOf(type.to);
    if (type.of) view.of = Formatters.viewOf(type.of);
    if (type.members) {
      view.members = type.members.filter((member) => !member.artificial)
        .map((member) => ({ ...member, type: Formatters.viewOf(member.type) }))
        .filter((member) => !(member.base && Formatters.empty(member.type)));
    }
    return view;
  },

  // Whether a viewed type holds nothing to show (an empty base, a library's allocator).
  empty: (type) => type?.kind === 'struct' && !type.text && !type.elements && !type.blocks && (type.members ?? []).length === 0,
};

// The alignment of a type's objects, from the sizes of what it holds.
function alignOf(type, depth = 0) {
  if (!type || depth > 16) return 1;
  if (type.align) return type.align;
  if (type.kind === 'array') return alignOf(type.of, depth + 1);
  if (type.kind === 'struct') return Math.max(1, ...(type.members ?? []).map((member) => alignOf(member.type, depth + 1)));
  return Math.min(Math.max(type.size ?? 1, 1), 16);
}

// The first pointer at the start of a type, at any depth (a library's
// owning pointer inside its pairs): { offset, type }.
function firstPointer(type, depth = 0) {
  if (!type || depth > 8) return null;
  if (type.kind === 'pointer') return type;
  if (type.kind !== 'struct') return null;
  for (const member of type.members ?? []) {
    if (member.offset !== 0) continue;
    const found = firstPointer(member.type, depth + 1);
    if (found) return found;
  }
  return null;
}

const roundUp = (size, alignment) => Math.ceil(size / alignment) * alignment;

const TOOLS = {
  viewOf: Formatters.viewOf,
  named: Formatters.named,
  arrayOf: (element, count) =>
    ({ kind: 'array', name: `${element?.name ?? 'element'}[${count}]`, size: (element?.size ?? 0) * count, count, of: element }),
  pointerTo: (to, name = `${to?.name ?? 'void'}*`) => ({ kind: 'pointer', name, size: 4, to }),
  alignOf,
  roundUp,
  firstPointer,
  // What an owning pointer's template argument says it points at: T of
  // unique_ptr<T>, nothing for T[] (its pointer says the element).
  pointee: (argument) => (argument && argument.kind !== 'array' ? argument : null),
};
