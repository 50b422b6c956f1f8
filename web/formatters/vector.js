// std::vector<T>: a row of its elements, which it keeps in a heap block of
// its own between its first three pointers (begin, end, the end of the room
// it has). A vector of bools keeps bits, not elements: it is not one of these.
import { Values } from '../values.js';

export const vectorFormatter = {
  name: 'std::vector',
  pattern: /^std::vector<(?!bool\b)/,
  view(type, { viewOf, named, firstPointer }) {
    const begin = firstPointer(type);
    if (!begin?.to || type.size !== 12 || !(begin.to.size > 0)) return null;
    const of = viewOf(begin.to);
    return {
      kind: 'struct', name: named(type.name), size: type.size, members: [], of,
      elements(memory, address) {
        if (address + 12 > memory.length) return null;
        const [first, end, room] = [0, 4, 8].map((offset) => Values.address(memory, address + offset));
        if (end < first || room < end || (end - first) % of.size !== 0) return null;
        return { address: first, count: (end - first) / of.size, capacity: (room - first) / of.size };
      },
    };
  },
};
