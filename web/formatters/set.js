// std::set<K>: its size and the root of its tree; each node a heap block of
// its key and its links. The library's set is laid out as its map is
// (map.js): the pointer to its leftmost node, its end node (whose left link
// is the root, and which the root's parent link points to), its size; a
// node is its left, right and parent links and its colour, then the key.
import { orderedTree } from './ordered-tree.js';

export const setFormatter = {
  name: 'std::set',
  pattern: /^std::set</,
  view(type, { viewOf, named, pointerTo, alignOf, roundUp }) {
    const key = viewOf(type.arguments?.[0]);
    if (!(key?.size > 0) || type.size !== 12) return null;
    const name = named(type.name);
    const align = Math.max(4, alignOf(key));
    const at = roundUp(13, align);
    const node = { kind: 'struct', name: `node of ${name}`, size: roundUp(at + key.size, align) };
    return orderedTree(name, node, [{ name: 'key', offset: at, type: key }], pointerTo);
  },
};
