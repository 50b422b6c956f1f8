// Runs Kestrune and Moravane on the page, each run a fresh instance of the
// program's WebAssembly module. The terminals stand for the programs'
// consoles: what the user types is echoed and edited here, and handed to the
// program a line at a time, as a terminal or console in line mode does.
'use strict';

// A program that ends after it waited for input ends from inside that wait's
// promise, and the end (an ExitStatus, as the program's runtime calls it)
// reaches the page as a rejection nobody handles: it is the end of the run,
// already reported through onExit, not an error.
window.addEventListener('unhandledrejection', (event) => {
  if (event.reason && event.reason.name === 'ExitStatus') event.preventDefault();
});

// Runs one program to its end: its status, or a thrown error when it could
// not run. `hooks` are what the program's back ends call on the page.
function runModule(create, hooks) {
  return new Promise((resolve, reject) => {
    Promise.resolve(create({
      ...hooks,
      onExit: resolve,
      onAbort: (reason) => reject(new Error(String(reason))),
      printErr: (text) => console.warn(text),
    })).catch(reject);
  });
}

// The source view, memory panel and list of stops of a program, and what holds
// it at its stops; `describe` says what its panel shows at a stop.
function setUpStepper(program, describe) {
  const source = window.programSources?.[program];
  const sourceView = new SourceView(document.getElementById(`${program}-source`), source);
  const panel = new MemoryPanel(document.getElementById(`${program}-memory`));
  return new Stepper({ sourceView, panel, list: document.getElementById(`${program}-stops`), describe });
}

// The expressions a call on a line of source is given: `f(&b, &a, 2);` gives
// ['&b', '&a', '2'].
function argumentsOf(line) {
  const found = [];
  let depth = 0;
  let current = '';
  for (const character of line.slice(line.indexOf('(') + 1)) {
    if (character === ')' && depth === 0) break;
    if (character === '(') ++depth;
    if (character === ')') --depth;
    if (character === ',' && depth === 0) {
      found.push(current.trim());
      current = '';
    } else {
      current += character;
    }
  }
  return [...found, current.trim()];
}

// Kestrune's panel: `a` where the module's symbols put it, and the heap block
// from the allocation's own result until it is given back. The pointer `b`
// lives in no memory at all.
function describeKestrune(stop, facts) {
  const rows = [];
  const notes = [];
  const a = stop.symbol('a');
  if (a !== undefined) rows.push({ name: 'a', address: a, size: 2 });
  notes.push('b, the pointer, is in no memory: the optimised code keeps it in the engine\'s registers or folds it ' +
    'into the addresses it reads and writes.');
  if (stop.call === 'AllocZeroed') notes.push(`AllocZeroed is asked for ${stop.args[0]} bytes.`);
  const block = facts.AllocZeroed;
  if (block && !facts.Release) {
    for (let index = 0; index < 3; ++index) {
      rows.push({ name: `block[${index}]`, address: block.address + 2 * index, size: 2 });
    }
    notes.push(`The block: ${block.size} bytes at ${hex(block.address, 8)}, from AllocZeroed.`);
  } else if (block) {
    notes.push(`The block at ${hex(block.address, 8)} was given back by Release.`);
  }
  return { rows, notes };
}

// Moravane's panel: each copy's source bytes as RtlMoveMemory is given them,
// `a` and `b` at the addresses the copies name them by (their names as the
// call's source writes them), and the array's element 0 while it exists.
function describeMoravane(stop, facts, lineText) {
  const rows = [];
  const notes = [];
  facts.names ??= new Map();
  if (stop.call === 'RtlMoveMemory') {
    const [destination, source, count] = stop.args;
    const [to, from] = argumentsOf(lineText);
    for (const [expression, address] of [[to, destination], [from, source]]) {
      if (/^&\w+$/.test(expression)) facts.names.set(expression.slice(1), address);
    }
    rows.push({ name: `RtlMoveMemory copies these ${count} bytes from ${from} to ${to}`, address: source, size: count });
  }
  for (const [name, address] of facts.names) rows.push({ name, address, size: 2 });
  if (facts.names.size === 0) notes.push('a and b are named by the addresses the copies are given: none yet.');
  const array = facts.Create;
  if (array && !facts.Erase) {
    rows.push({ name: 'array[0]', address: array.address, size: 2 });
    notes.push(`The array: ${array.size} bytes at ${hex(array.address, 8)}, from its creation.`);
  } else if (array) {
    notes.push(`The array at ${hex(array.address, 8)} was erased.`);
  }
  return { rows, notes };
}

// Kestrune: its terminal is standard input and output.
function setUpKestrune() {
  const area = document.querySelector('[data-program="kestrune"]');
  const { terminal } = openTerminal(area.querySelector('.terminal'),
    { label: 'Kestrune\'s terminal', frame: area, room: area.closest('.run') });
  let input = null;  // the running program's line discipline
  terminal.onData((data) => input?.key(data));

  return new ProgramControls({
    name: 'Kestrune',
    button: document.getElementById('run-kestrune'),
    stepButton: document.getElementById('step-kestrune'),
    status: document.getElementById('kestrune-status'),
    script: document.querySelector('script[src="kestrune.js"]'),
    factory: () => window.createKestrune,
    area,
    stepper: setUpStepper('kestrune', describeKestrune),
    start({ stepping }) {
      clearTerminal(terminal);
      if (!stepping) terminal.focus();
      input = new LineDiscipline(terminal, { lineEnd: [0x0a], encode: toUtf8, endOfInput: true });
    },
    async run(create, watch) {
      try {
        return await runModule(create, {
          watch,
          terminal: {
            write: (bytes) => { terminal.write(bytes); return 0; },
            readLine: (size) => input.readLine(size),
          },
        });
      } finally {
        input = null;
      }
    },
  });
}

// Moravane: no console until it allocates one, a window of its own on the
// page that its FreeConsole closes again.
function setUpMoravane() {
  const desktop = document.getElementById('moravane-desktop');
  const alert = document.getElementById('moravane-alert');
  let consoleWindow = null;  // { element, terminal, close, input } while the console is open
  let takesKeyboard = true;  // whether the console window takes the keyboard when it opens (not when stepping)

  const consoleHost = {
    open() {
      const element = document.createElement('div');
      element.className = 'console window';
      element.dataset.program = 'moravane';
      element.setAttribute('role', 'dialog');
      element.setAttribute('aria-label', 'Moravane');
      const title = document.createElement('div');
      title.className = 'title';
      title.textContent = 'Moravane';
      const host = document.createElement('div');
      host.className = 'terminal';
      element.append(title, host);
      desktop.append(element);
      const { terminal, close } = openTerminal(host, { label: 'Moravane\'s console', frame: element, room: desktop });
      clearTerminal(terminal);
      const input = new LineDiscipline(terminal, { lineEnd: [0x0d, 0x0a], encode: toAnsi, endOfInput: false });
      terminal.onData((data) => input.key(data));
      if (takesKeyboard) terminal.focus();
      consoleWindow = { element, terminal, close, input };
    },
    close() {
      if (!consoleWindow) return;
      consoleWindow.close();
      consoleWindow.element.remove();
      consoleWindow = null;
    },
    write(bytes) { consoleWindow.terminal.write(bytes); },
    readLine(size) { return consoleWindow.input.readLine(size); },
  };

  return new ProgramControls({
    name: 'Moravane',
    button: document.getElementById('run-moravane'),
    stepButton: document.getElementById('step-moravane'),
    status: document.getElementById('moravane-status'),
    script: document.querySelector('script[src="moravane.js"]'),
    factory: () => window.createMoravane,
    area: desktop,
    stepper: setUpStepper('moravane', describeMoravane),
    start({ stepping }) {
      alert.hidden = true;
      alert.textContent = '';
      takesKeyboard = !stepping;
    },
    async run(create, watch) {
      try {
        return await runModule(create, {
          watch,
          consoleHost,
          alertUser: (message) => {
            alert.textContent = message;
            alert.hidden = false;
          },
        });
      } finally {
        // A program that never freed its console leaves no window behind.
        consoleHost.close();
      }
    },
  });
}

setUpKestrune();
setUpMoravane();
