// std::unique_ptr<T>: the pointer it owns, at its start inside the library's pair.
export const uniquePointerFormatter = {
  name: 'std::unique_ptr',
  pattern: /^std::unique_ptr</,
  view(type, { viewOf, named, firstPointer, pointee }) {
    const owned = firstPointer(type);
    if (!owned) return null;
    return { kind: 'pointer', name: named(type.name), size: type.size, to: viewOf(pointee(type.arguments?.[0]) ?? owned.to) };
  },
};
