// What the user types into a terminal, made into lines as a terminal in line
// mode does: echo, Backspace, Enter, and Ctrl+D on an empty line for the end
// of input where the program's input has one. Lines ended while the program
// was busy are kept until it reads them.

// How many cells the terminal gives a character: two for the wide characters
// of East Asian scripts, none for a combining mark, one for the rest (the
// widths xterm.js uses by default).
const WIDE_RANGES = [
  [0x1100, 0x115f], [0x2329, 0x232a], [0x2e80, 0x303e], [0x3040, 0xa4cf], [0xac00, 0xd7a3], [0xf900, 0xfaff],
  [0xfe10, 0xfe19], [0xfe30, 0xfe6f], [0xff00, 0xff60], [0xffe0, 0xffe6], [0x20000, 0x2fffd], [0x30000, 0x3fffd],
];
const COMBINING = /^[\p{Mn}\p{Me}\p{Cf}]$/u;

function cellWidth(character) {
  const code = character.codePointAt(0);
  if (WIDE_RANGES.some(([first, last]) => code >= first && code <= last)) return 2;
  return COMBINING.test(character) ? 0 : 1;
}

export class LineDiscipline {
  // lineEnd: the bytes Enter hands over; encode: a line's text as bytes;
  // endOfInput: whether Ctrl+D on an empty line ends the input.
  constructor(terminal, { lineEnd, encode, endOfInput }) {
    this.terminal = terminal;
    this.lineEnd = Uint8Array.from(lineEnd);
    this.encode = encode;
    this.endOfInput = endOfInput;
    this.editing = [];      // the characters of the line being typed
    this.ready = [];        // ended lines, each its bytes with its end, not yet read
    this.readyFrom = 0;     // how much of the first of them was read
    this.ended = false;     // input has ended after the ready lines
    this.wake = null;       // the read waiting for a line
  }

  // Keys and pastes alike; what they echo goes to the terminal in one write,
  // however long a paste is.
  key(data) {
    // Cursor and function keys send escape sequences: no part of a line.
    if (data.startsWith('\x1b')) return;
    let echo = '';
    for (const character of data) {
      if (this.ended) break;
      if (character === '\r' || character === '\n') {
        echo += '\r\n';
        this.endLine();
      } else if (character === '\x7f' || character === '\b') {
        if (this.editing.length > 0) {
          const cells = cellWidth(this.editing.pop());
          echo += '\b'.repeat(cells) + ' '.repeat(cells) + '\b'.repeat(cells);
        }
      } else if (character === '\x04') {
        if (this.endOfInput && this.editing.length === 0) {
          this.ended = true;
          this.wakeReader();
        }
      } else if (character >= ' ') {
        this.editing.push(character);
        echo += character;
      }
    }
    if (echo) this.terminal.write(echo);
  }

  endLine() {
    const text = this.encode(this.editing.join(''));
    this.editing = [];
    const line = new Uint8Array(text.length + this.lineEnd.length);
    line.set(text);
    line.set(this.lineEnd, text.length);
    this.ready.push(line);
    this.wakeReader();
  }

  wakeReader() {
    if (this.wake) this.wake();
  }

  // Up to `size` bytes of the next line, its end included if it fits; the
  // rest stays for the next read. Empty once input has ended.
  async readLine(size) {
    while (this.ready.length === 0 && !this.ended) {
      await new Promise((resolve) => { this.wake = resolve; });
      this.wake = null;
    }
    if (this.ready.length === 0) return new Uint8Array(0);
    const line = this.ready[0];
    const part = line.subarray(this.readyFrom, this.readyFrom + Math.max(0, size));
    this.readyFrom += part.length;
    if (this.readyFrom === line.length) {
      this.ready.shift();
      this.readyFrom = 0;
    }
    return part;
  }
}

const utf8 = new TextEncoder();
export const toUtf8 = (text) => utf8.encode(text);
// The ANSI code page of the other builds: ASCII stands for itself, anything else is "?".
export const toAnsi = (text) => Uint8Array.from(text, (character) => {
  const code = character.codePointAt(0);
  return code < 0x80 ? code : 0x3f;
});
