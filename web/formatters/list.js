// std::list<T>: its first and last node and its size; each node a heap
// block of its value and its links. The library's list holds its end (the
// links before the first node and after the last) at its start, its size
// after them; a node is those two links, then its value.
export const listFormatter = {
  name: 'std::list',
  pattern: /^std::list</,
  view(type, { viewOf, named, pointerTo, alignOf, roundUp }) {
    const element = viewOf(type.arguments?.[0]);
    if (!element || !(element.size > 0) || type.size !== 12) return null;
    const name = named(type.name);
    const at = roundUp(8, alignOf(element));
    const node = { kind: 'struct', name: `node of ${name}`, size: roundUp(at + element.size, Math.max(4, alignOf(element))) };
    const link = pointerTo(node, `node of ${name}*`);
    node.members = [
      { name: 'value', offset: at, type: element },
      { name: 'next', offset: 4, type: link },
      { name: 'prev', offset: 0, type: link },
    ];
    return {
      kind: 'struct', name, size: type.size, whole: true,
      members: [
        { name: 'size', offset: 8, type: { kind: 'int', name: 'size_t', size: 4, signed: false } },
        { name: 'first', offset: 4, type: link },
        { name: 'last', offset: 0, type: link },
      ],
    };
  },
};
