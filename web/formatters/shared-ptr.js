// std::shared_ptr<T>: the pointer it shares, its first member (the second
// is the library's count of owners).
export const sharedPointerFormatter = {
  name: 'std::shared_ptr',
  pattern: /^std::shared_ptr</,
  view(type, { viewOf, named, firstPointer, pointee }) {
    const shared = firstPointer(type);
    if (!shared) return null;
    return { kind: 'pointer', name: named(type.name), size: type.size, to: viewOf(pointee(type.arguments?.[0]) ?? shared.to) };
  },
};
