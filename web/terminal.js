// A terminal on the page, drawn by xterm.js, as every learner needs it: its
// lines in the accessibility tree and new ones announced, named after its
// program, left with Tab like any other control, Ctrl+C (Cmd+C) copying what
// is selected, no blinking for those who ask for less motion, and no wider
// than the box it stands in.

// xterm.js's Terminal, from its own script, which the page loads first.
const { Terminal } = window;

const MOST_COLUMNS = 80;
const FEWEST_COLUMNS = 20;

const lessMotion = matchMedia('(prefers-reduced-motion: reduce)');

// Every open terminal, by the element xterm.js made for it, for terminalText.
const openTerminals = new Map();

// `frame` is what must fit (the terminal with its border and title);
// `room` the element whose content box it must fit in. Gives the terminal
// and the function that closes it.
export function openTerminal(host, { label, frame, room }) {
  const terminal = new Terminal({
    cols: MOST_COLUMNS, rows: 8, fontSize: 15, screenReaderMode: true, cursorBlink: !lessMotion.matches,
    // A line feed alone also returns to the line's start, as a terminal's
    // output processing and a Windows console make it do (an error report's
    // first line ends in a lone LF).
    convertEol: true,
  });
  terminal.open(host);
  const element = terminal.element;
  openTerminals.set(element, terminal);
  tellOutput(terminal, host);
  terminal.textarea.setAttribute('aria-label', label);
  terminal.attachCustomKeyEventHandler((event) => {
    // The programs' input has no use for Tab: it moves the focus on.
    if (event.key === 'Tab') return false;
    // With text selected, the browser copies it (through xterm.js's copy handler).
    if ((event.ctrlKey || event.metaKey) && event.key === 'c' && terminal.hasSelection()) return false;
    return true;
  });

  const followMotion = () => { terminal.options.cursorBlink = !lessMotion.matches; };
  lessMotion.addEventListener('change', followMotion);

  const fit = () => {
    const screen = host.querySelector('.xterm-screen');
    const screenWidth = screen.getBoundingClientRect().width;
    if (screenWidth === 0) return;
    const cell = screenWidth / terminal.cols;
    const style = getComputedStyle(room);
    const width = room.clientWidth - parseFloat(style.paddingLeft) - parseFloat(style.paddingRight);
    const around = frame.getBoundingClientRect().width - screenWidth;
    const columns = Math.max(FEWEST_COLUMNS, Math.min(MOST_COLUMNS, Math.floor((width - around) / cell)));
    if (columns !== terminal.cols) terminal.resize(columns, terminal.rows);
  };
  const resized = new ResizeObserver(fit);
  resized.observe(room);
  fit();

  // Gives the terminal up, with what watches for it.
  const close = () => {
    openTerminals.delete(element);
    resized.disconnect();
    lessMotion.removeEventListener('change', followMotion);
    terminal.dispose();
  };
  return { terminal, close };
}

// What the program writes to the terminal, told to the page as a bubbling
// `program-output` event on the terminal's element (detail: { text }), for
// what says each line's effect; the echo of what is typed is the reader's
// own, written while a key or a paste is handled, and not told.
function tellOutput(terminal, host) {
  let typing = false;
  terminal.onData(() => {
    typing = true;
    queueMicrotask(() => { typing = false; });
  });
  const decoder = new TextDecoder();
  const write = terminal.write.bind(terminal);
  terminal.write = (data, callback) => {
    if (!typing) {
      const text = typeof data === 'string' ? data : decoder.decode(data, { stream: true });
      if (text) host.dispatchEvent(new CustomEvent('program-output', { bubbles: true, detail: { text } }));
    }
    return write(data, callback);
  };
}

// Clears the terminal for a new run. Backspace may take the cursor back over
// the end of a wrapped row (reverse wrap-around), as the line's echo needs.
export function clearTerminal(terminal) {
  terminal.reset();
  terminal.write('\x1b[?45h');
}

// The text of the open terminal inside `container`, line by line, read from
// its buffer once what was written to it has been taken in: on the screen or
// not, its scrolled-off lines too; a row wrapped onto the next is one line
// with it. Blanks that were written stay (a prompt's "Grade: "), cells that
// nothing wrote do not, nor blanks past the cursor on its row (what Backspace
// erased). Null when the container holds no terminal. For scripts, as a
// reader sees the terminal whatever xterm.js has drawn of it so far.
export async function terminalText(container) {
  const terminal = [...openTerminals.values()].find((each) => container.contains(each.element));
  if (!terminal) return null;
  await new Promise((taken) => terminal.write('', taken));
  const buffer = terminal.buffer.active;
  const cursorRow = buffer.baseY + buffer.cursorY;
  const lines = [];
  for (let row = 0; row < buffer.length; ++row) {
    const line = buffer.getLine(row);
    let text;
    if (buffer.getLine(row + 1)?.isWrapped) {
      text = line.translateToString(false);
    } else if (row === cursorRow) {
      text = line.translateToString(false, 0, buffer.cursorX) +
        line.translateToString(true, buffer.cursorX).replace(/ +$/, '');
    } else {
      text = line.translateToString(true);
    }
    if (line.isWrapped && lines.length > 0) lines[lines.length - 1] += text;
    else lines.push(text);
  }
  while (lines.length > 0 && lines[lines.length - 1] === '') lines.pop();
  return lines;
}
