// std::map<K, V>: its size and the root of its tree; each node a heap block
// of its key, its value and its links. The library's map holds the pointer
// to its leftmost node, then its end node (whose left link is the root, and
// which the root's parent link points to), then its size; a node is its
// left, right and parent links and its colour, then the key and the value.
import { orderedTree } from './ordered-tree.js';

export const mapFormatter = {
  name: 'std::map',
  pattern: /^std::map</,
  view(type, { viewOf, named, pointerTo, alignOf, roundUp }) {
    const [key, value] = [viewOf(type.arguments?.[0]), viewOf(type.arguments?.[1])];
    if (!(key?.size > 0) || !(value?.size > 0) || type.size !== 12) return null;
    const name = named(type.name);
    const pair = Math.max(alignOf(key), alignOf(value));
    const at = roundUp(13, Math.max(4, pair));
    const second = roundUp(key.size, alignOf(value));
    const node = { kind: 'struct', name: `node of ${name}`, size: roundUp(at + roundUp(second + value.size, pair), Math.max(4, pair)) };
    return orderedTree(name, node, [
      { name: 'key', offset: at, type: key },
      { name: 'value', offset: at + second, type: value },
    ], pointerTo);
  },
};
