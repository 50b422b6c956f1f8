// Runs Kestrune and Moravane on the page, each run a fresh instance of the
// program's WebAssembly module. The terminals stand for the programs'
// consoles: what the user types is echoed and edited here, and handed to the
// program a line at a time, as a terminal or console in line mode does.

import { LineDiscipline, toAnsi, toUtf8 } from './line-discipline.js';
import { clearTerminal, openTerminal } from './terminal.js';
import { ProgramControls } from './program-controls.js';
import { SourceView } from './source-view.js';
import { StopAddress } from './stop-address.js';
import { MemoryPanel } from './memory-panel.js';
import { MemoryPicture } from './memory-picture.js';
import { StopsList } from './stops-list.js';
import { Stepper } from './stepper.js';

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

// The source view of a program, a line chosen in it going to `choose`; and
// what makes, once the page's code for stepping has arrived, the memory panel
// and its picture, the list of stops and what holds the program's stepping
// build at its stops.
function setUpSource(program, choose) {
  const source = window.programSources?.[program];
  return new SourceView(document.getElementById(`${program}-source`), source,
    { program, label: `${source.file}: choose a line to run to`, choose: (line) => choose(line) });
}

function stepperFor(program, name, sourceView) {
  return () => {
    const panel = new MemoryPanel(document.getElementById(`${program}-memory`), program, name);
    const list = new StopsList(document.getElementById(`${program}-stops`), (record) => stepper.show(record, false));
    const picture = new MemoryPicture(document.getElementById(`${program}-memory`), program, name, (row) => panel.idOf(row));
    const stepper = new Stepper({ sourceView, panel, list, picture });
    return stepper;
  };
}

// On a narrow screen a program's source comes right after its Run and Step
// (and the buttons that look back), and its memory right after the source,
// so that after a Step the line it stopped at and the picture of what
// changed are on screen with Step (the page follows them, SourceView.follow);
// what the program writes to (`output`) comes after them, and takes the
// keyboard into view when the program waits for its input. On a wide screen
// the source stands beside the rest, the memory under `output` (style.css).
function sourceByControls(program, output) {
  const source = document.getElementById(`${program}-source`).parentElement;
  const memory = document.getElementById(`${program}-memory`);
  const memoryHome = memory.nextElementSibling;
  const run = output.closest('.run');
  const narrow = window.matchMedia('(width < 60rem)');
  const place = () => {
    const focused = run.parentElement.contains(document.activeElement) ? document.activeElement : null;
    if (narrow.matches) {
      (run.querySelector('.stop-navigation') ?? run.querySelector('.controls')).after(source, memory);
    } else {
      run.after(source);
      memoryHome.before(memory);
    }
    focused?.focus({ preventScroll: true });
  };
  narrow.addEventListener('change', place);
  place();
}

// Kestrune: its terminal is standard input and output.
function setUpKestrune() {
  const area = document.querySelector('[data-program="kestrune"]');
  const { terminal } = openTerminal(area.querySelector('.terminal'),
    { label: 'Kestrune\'s terminal', frame: area, room: area.closest('.run') });
  let input = null;  // the running program's line discipline
  terminal.onData((data) => input?.key(data));

  const controls = new ProgramControls({
    name: 'Kestrune',
    program: 'kestrune',
    button: document.getElementById('run-kestrune'),
    stepButton: document.getElementById('step-kestrune'),
    status: document.getElementById('kestrune-status'),
    script: document.querySelector('script[src="kestrune.js"]'),
    factory: () => window.createKestrune,
    steppingScript: 'kestrune-stepping.js',
    steppingFactory: () => window.createKestruneStepping,
    area,
    stepping: stepperFor('kestrune', 'Kestrune', setUpSource('kestrune', (line) => controls.runTo(line))),
    input: () => terminal,
    waitingFor: 'a line: type it in its terminal, then press Enter',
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
            readLine: (size) => controls.waitFor(input.readLine(size)),
          },
        });
      } finally {
        input = null;
      }
    },
  });
  return controls;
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
    readLine(size) { return controls.waitFor(consoleWindow.input.readLine(size)); },
  };

  const controls = new ProgramControls({
    name: 'Moravane',
    program: 'moravane',
    button: document.getElementById('run-moravane'),
    stepButton: document.getElementById('step-moravane'),
    status: document.getElementById('moravane-status'),
    script: document.querySelector('script[src="moravane.js"]'),
    factory: () => window.createMoravane,
    steppingScript: 'moravane-stepping.js',
    steppingFactory: () => window.createMoravaneStepping,
    area: desktop,
    stepping: stepperFor('moravane', 'Moravane', setUpSource('moravane', (line) => controls.runTo(line))),
    input: () => consoleWindow?.terminal,
    waitingFor: 'Enter: type in its console, then press Enter',
    start({ stepping }) {
      alert.hidden = true;
      alert.textContent = '';
      takesKeyboard = !stepping;
    },
    // Run from a stop: the console, once it opens, takes the keyboard as after a plain Run.
    runsFree() { takesKeyboard = true; },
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
  return controls;
}

const kestrune = setUpKestrune();
const moravane = setUpMoravane();
sourceByControls('kestrune', document.querySelector('.console[data-program="kestrune"]'));
sourceByControls('moravane', document.getElementById('moravane-desktop'));
StopAddress.follow({ kestrune, moravane });
