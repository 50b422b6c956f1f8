// What the library's ordered containers (map.js, set.js) share: a tree of
// heap nodes, each its left, right and parent links (then its colour and
// its own fields), under a container of 12 bytes that holds the pointer to
// its leftmost node, its end node (whose left link is the root) and its size.
// The container's view, a learner's size and root, its nodes read as `node`
// with `fields` (their key, or key and value) before the links.
export function orderedTree(name, node, fields, pointerTo) {
  const link = pointerTo(node, `node of ${name}*`);
  node.members = [
    ...fields,
    { name: 'left', offset: 0, type: link },
    { name: 'right', offset: 4, type: link },
    { name: 'parent', offset: 8, type: link },
  ];
  return {
    kind: 'struct', name, size: 12, whole: true,
    members: [
      { name: 'size', offset: 8, type: { kind: 'int', name: 'size_t', size: 4, signed: false } },
      { name: 'root', offset: 4, type: link },
    ],
  };
}
