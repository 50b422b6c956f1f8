// Runs every program on the page, each run a fresh instance of the program's
// WebAssembly module. The page learns its programs from their sections
// (index.html, made by the build from the list of programs): each
// <section data-program="NAME" data-title="Title" data-layer="LAYER">.
// Ids in a section are its NAME's (the template web/program-section.html):
// run-NAME, step-NAME, NAME-status, NAME-memory, NAME-stops, NAME-source.
// The memory panel (NAME-memory) makes its first h3, and the picture places
// itself after it. Its files are NAME.js (factory createTitle), fetched at
// its first Run or as its section comes near the screen, NAME-stepping.js
// (createTitleStepping), fetched at its first Step, and NAME-source.js.
//
// Each run-time layer's page side (beside the layer's web back end) makes
// what the program runs in, and the module options its back end calls:
//   window.layerHosts[LAYER] = ({ program, name, place, waitFor }) => host
//   program: the program's NAME; name: its title;
//   place: the section's .layer-place, in its .run, holding the program's
//     hints; the host makes there what the program runs in;
//   waitFor(promise): the program's input, waited for (the status says so).
//   host.area: what holds the program's terminals;
//   host.output: what the source follows on a narrow screen;
//   host.input(): the terminal the program reads from now, if any;
//   host.waitingFor: what the program waits for, as the status says it
//     ("a line: type it…": what it needs, then how to give it);
//   host.start({ stepping }): readies the terminals for a run, at the click;
//   host.runsFree() (optional): Run from a stop lets the program go on to its end;
//   host.hooks(): the options the layer's back end calls (Module.terminal…);
//   host.ended(): after each run, however it ended.
// What a plain run's hooks answered is kept (input-record.js), so that after
// a trap its stepping build can run again on the same input, to find the line.

import { InputRecord } from './input-record.js';
import { ProgramControls } from './program-controls.js';
import { ExerciseSwitch } from './exercise-switch.js';
import { SourceView } from './source-view.js';
import { StopAddress } from './stop-address.js';
import { MemoryPanel } from './memory-panel.js';
import { MemoryPicture } from './memory-picture.js';
import { StopsList } from './stops-list.js';
import { Stepper } from './stepper.js';
import { LineEffectView } from './line-effect.js';

// A program that ends after it waited for input ends from inside that wait's
// promise, and the end (an ExitStatus, as the program's runtime calls it)
// reaches the page as a rejection nobody handles: it is the end of the run,
// already reported through onExit, not an error.
// So is a trap that ended a run (marked so by runModule): the page says it.
window.addEventListener('unhandledrejection', (event) => {
  if (event.reason && (event.reason.name === 'ExitStatus' || event.reason.endedRun)) event.preventDefault();
});
window.addEventListener('error', (event) => {
  if (event.error?.endedRun) event.preventDefault();
});

// Runs one program to its end: its status, or a thrown error when it could
// not run. `hooks` are what the program's back ends call on the page.
// An error thrown out of the program's run (a host that failed it) ends the
// run through quit, as an exit does: it rejects, rather than leaving the
// run going for ever; it is still thrown, as the module would.
function runModule(create, hooks) {
  return new Promise((resolve, reject) => {
    Promise.resolve(create({
      ...hooks,
      onExit: resolve,
      onAbort: (reason) => reject(new Error(`Aborted(${reason ?? ''})`)),
      quit: (status, thrown) => {
        if (thrown?.name !== 'ExitStatus') {
          reject(thrown instanceof Error ? thrown : new Error(String(thrown)));
          if (thrown instanceof Error) thrown.endedRun = true;
        }
        throw thrown;
      },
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
    { program, label: `${source.file}: choose a line to run to`, choose: (line, file) => choose(line, file) });
}

function stepperFor(program, name, sourceView) {
  return () => {
    const panel = new MemoryPanel(document.getElementById(`${program}-memory`), program, name);
    const list = new StopsList(document.getElementById(`${program}-stops`), (record) => stepper.show(record, false));
    const picture = new MemoryPicture(document.getElementById(`${program}-memory`), program, name, (row) => panel.idOf(row));
    const stepper = new Stepper({ sourceView, panel, list, picture });
    stepper.effect = new LineEffectView({ stepper, section: document.getElementById(`${program}-memory`).closest('section'),
      textOf: (line) => sourceView.textOf(line) });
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

// A program of the page, from its section and its layer's host.
function setUpProgram(section) {
  const { program, title: name, layer } = section.dataset;
  const makeHost = window.layerHosts?.[layer];
  if (!makeHost) throw new Error(`${name}: the page has no host for its layer ${layer}`);
  const host = makeHost({
    program, name, place: section.querySelector('.layer-place'), waitFor: (input) => controls.waitFor(input),
  });
  const input = new InputRecord();
  const controls = new ProgramControls({
    name,
    program,
    button: document.getElementById(`run-${program}`),
    stepButton: document.getElementById(`step-${program}`),
    status: document.getElementById(`${program}-status`),
    moduleScript: `${program}.js`,
    factory: () => window[`create${name}`],
    steppingScript: `${program}-stepping.js`,
    steppingFactory: () => window[`create${name}Stepping`],
    area: host.area,
    stepping: stepperFor(program, name, setUpSource(program, (line, file) => controls.runTo(line, file))),
    input: host.input,
    waitingFor: host.waitingFor,
    start: (options) => host.start(options),
    runsFree: host.runsFree && (() => host.runsFree()),
    // A plain run keeps what its hooks answered, for the replay.
    async run(create, watch) {
      try {
        return await runModule(create, { watch, ...(watch ? host.hooks() : input.recording(host.hooks())) });
      } finally {
        host.ended();
      }
    },
    replay: (create, watch) => runModule(create, { watch, ...input.replaying(host.hooks()) }),
  });
  sourceByControls(program, host.output);
  controls.exercises = new ExerciseSwitch(controls, section);
  return [program, controls];
}

StopAddress.follow(Object.fromEntries([...document.querySelectorAll('section[data-program]')].map(setUpProgram)));
