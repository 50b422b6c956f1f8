// std::shared_ptr<T>: the pointer it shares, its first member. The second
// points to the block the owners share, which make_shared hands out with
// the value inside it after the library's counts: that block is read as
// holding the value.
import { Values } from '../values.js';

export const sharedPointerFormatter = {
  name: 'std::shared_ptr',
  pattern: /^std::shared_ptr</,
  view(type, { viewOf, named, firstPointer, pointee }) {
    const shared = firstPointer(type);
    if (!shared || type.size !== 8) return null;
    const to = viewOf(pointee(type.arguments?.[0]) ?? shared.to);
    const name = named(type.name);
    return {
      kind: 'pointer', name, size: type.size, to,
      blocks(memory, address) {
        if (address + 8 > memory.length || !(to?.size > 0)) return [];
        const [value, shares] = [Values.address(memory, address), Values.address(memory, address + 4)];
        if (shares === 0 || value <= shares || value - shares > 64) return [];
        return [{ address: shares, type: {
          kind: 'struct', name: `value shared by ${name}`, size: value - shares + to.size,
          members: [{ name: 'value', offset: value - shares, type: to }],
        } }];
      },
    };
  },
};
