// std::array<T, N>: the array it wraps.
export const arrayFormatter = {
  name: 'std::array',
  pattern: /^std::array</,
  view(type, { viewOf, named }) {
    const [only] = type.members ?? [];
    if (type.members?.length !== 1 || only.offset !== 0 || only.type?.kind !== 'array') return null;
    return { ...viewOf(only.type), name: named(type.name) };
  },
};
