// Runs Kestrune and Moravane on the page, each run a fresh instance of the
// program's WebAssembly module. The terminals stand for the programs'
// consoles: what the user types is echoed and edited here, and handed to the
// program a line at a time, as a terminal or console in line mode does.
'use strict';

// A line feed alone also returns to the line's start, as a terminal's output
// processing and a Windows console make it do (an error report's first line
// ends in a lone LF).
const TERMINAL_OPTIONS = { cols: 80, rows: 8, convertEol: true, cursorBlink: true, fontSize: 15 };

// What the user types, made into lines: echo, Backspace, Enter. Lines ended
// while the program was busy are kept until it reads them.
class LineDiscipline {
  // lineEnd: the bytes Enter hands over; encode: a character's bytes;
  // endOfInput: whether Ctrl+D on an empty line ends the input.
  constructor(terminal, { lineEnd, encode, endOfInput }) {
    this.terminal = terminal;
    this.lineEnd = lineEnd;
    this.encode = encode;
    this.endOfInput = endOfInput;
    this.editing = [];      // the characters of the line being typed
    this.ready = [];        // bytes of ended lines, not yet read
    this.ended = false;     // input has ended after the ready bytes
    this.wake = null;       // the read waiting for a line
  }

  key(data) {
    // Cursor and function keys send escape sequences: no part of a line.
    if (data.startsWith('\x1b')) return;
    for (const character of data) {
      if (this.ended) return;
      if (character === '\r' || character === '\n') {
        this.terminal.write('\r\n');
        this.endLine([...this.editing.flatMap(this.encode), ...this.lineEnd]);
      } else if (character === '\x7f' || character === '\b') {
        if (this.editing.length > 0) {
          this.editing.pop();
          this.terminal.write('\b \b');
        }
      } else if (character === '\x04' && this.endOfInput && this.editing.length === 0) {
        this.ended = true;
        this.endLine([]);
      } else if (character >= ' ') {
        this.editing.push(character);
        this.terminal.write(character);
      }
    }
  }

  endLine(bytes) {
    this.editing = [];
    this.ready.push(...bytes);
    if (this.wake) this.wake();
  }

  // Up to `size` bytes of the next line, its end included if it fits; the
  // rest stays for the next read. Empty once input has ended.
  async readLine(size) {
    while (!this.ready.includes(0x0a) && !(this.ended && this.ready.length === 0) && this.ready.length < size) {
      await new Promise((resolve) => { this.wake = resolve; });
      this.wake = null;
    }
    const lineFeed = this.ready.indexOf(0x0a);
    const count = Math.min(size, lineFeed < 0 ? this.ready.length : lineFeed + 1);
    return Uint8Array.from(this.ready.splice(0, count));
  }
}

// A program that ends after it waited for input ends from inside that wait's
// promise, and the end (an ExitStatus, as the program's runtime calls it)
// reaches the page as a rejection nobody handles: it is the end of the run,
// already reported through onExit, not an error.
window.addEventListener('unhandledrejection', (event) => {
  if (event.reason && event.reason.name === 'ExitStatus') event.preventDefault();
});

const utf8 = new TextEncoder();
const toUtf8 = (character) => [...utf8.encode(character)];
// The ANSI code page of the other builds: ASCII stands for itself, anything else is "?".
const toAnsi = (character) => [character.codePointAt(0) < 0x80 ? character.codePointAt(0) : 0x3f];

// Runs one program to its end: its status, or a thrown error when it could
// not run. `hooks` are what the program's back ends call on the page.
function runModule(create, hooks) {
  return new Promise((resolve, reject) => {
    create({
      ...hooks,
      onExit: resolve,
      onAbort: (reason) => reject(new Error(String(reason))),
      printErr: (text) => console.warn(text),
    }).catch(reject);
  });
}

// A program's button, status line and one run at a time.
function setUpProgram(name, button, status, run) {
  button.addEventListener('click', async () => {
    button.disabled = true;
    status.textContent = `${name} is running…`;
    try {
      const code = await run();
      status.textContent = `${name} ended with status ${code}`;
    } catch (error) {
      status.textContent = `${name} could not run: ${error.message}`;
    }
    button.disabled = false;
  });
}

// Kestrune: its terminal is standard input and output.
function setUpKestrune() {
  const host = document.querySelector('[data-program="kestrune"] .terminal');
  const terminal = new Terminal(TERMINAL_OPTIONS);
  terminal.open(host);
  let input = null;  // the running program's line discipline
  terminal.onData((data) => { if (input) input.key(data); });

  setUpProgram('Kestrune', document.getElementById('run-kestrune'), document.getElementById('kestrune-status'),
    async () => {
      terminal.reset();
      terminal.focus();
      input = new LineDiscipline(terminal, { lineEnd: [0x0a], encode: toUtf8, endOfInput: true });
      try {
        return await runModule(createKestrune, {
          terminal: {
            write: (bytes) => { terminal.write(bytes); return 0; },
            readLine: (size) => input.readLine(size),
          },
        });
      } finally {
        input = null;
      }
    });
}

// Moravane: no console until it allocates one, a window of its own on the page.
function setUpMoravane() {
  const desktop = document.getElementById('moravane-desktop');
  const alert = document.getElementById('moravane-alert');
  let consoleWindow = null;  // { element, terminal, input } while the console is open

  const consoleHost = {
    open() {
      const element = document.createElement('div');
      element.className = 'console window';
      element.dataset.program = 'moravane';
      element.setAttribute('role', 'dialog');
      element.setAttribute('aria-label', 'Moravane');
      element.innerHTML = '<div class="title">Moravane</div><div class="terminal"></div>';
      desktop.append(element);
      const terminal = new Terminal(TERMINAL_OPTIONS);
      terminal.open(element.querySelector('.terminal'));
      const input = new LineDiscipline(terminal, { lineEnd: [0x0d, 0x0a], encode: toAnsi, endOfInput: false });
      terminal.onData((data) => input.key(data));
      terminal.focus();
      consoleWindow = { element, terminal, input };
    },
    close() {
      if (!consoleWindow) return;
      consoleWindow.terminal.dispose();
      consoleWindow.element.remove();
      consoleWindow = null;
    },
    write(bytes) { consoleWindow.terminal.write(bytes); },
    readLine(size) { return consoleWindow.input.readLine(size); },
  };

  setUpProgram('Moravane', document.getElementById('run-moravane'), document.getElementById('moravane-status'),
    async () => {
      alert.hidden = true;
      alert.textContent = '';
      try {
        return await runModule(createMoravane, {
          consoleHost,
          alertUser: (message) => {
            alert.textContent = message;
            alert.hidden = false;
          },
        });
      } finally {
        consoleHost.close();
      }
    });
}

setUpKestrune();
setUpMoravane();
