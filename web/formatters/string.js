// std::string: its text. The library keeps it in 12 bytes: a short one's
// characters in place and their count in the last byte, whose top bit marks
// the long form: a pointer to the characters, their count, then the room
// for them.
import { Values } from '../values.js';

export const stringFormatter = {
  name: 'std::string',
  pattern: /^std::(string$|basic_string<char,)/,
  view: (type) => (type.size !== 12 ? null : {
    kind: 'struct', name: 'std::string', size: 12, members: [],
    text(memory, address) {
      const last = memory[address + 11];
      const long = (last & 0x80) !== 0;
      const data = long ? Values.address(memory, address) : address;
      const count = long ? Values.address(memory, address + 4) : last;
      if (data + count > memory.length || (!long && count > 10)) return null;
      return Values.text(memory, data, 1, count);
    },
  }),
};
