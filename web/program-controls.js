// A program's Run and Step buttons, its status line, and the lines of its
// source chosen to run to. A click before the program's code has arrived is
// kept, and the run starts when it comes; one run at a time; when a run ends
// the keyboard goes back to Run, unless the user has taken it elsewhere
// meanwhile.
//
// Run runs the program's shipped module to its end (it still waits for its
// input). Step runs its stepping build, fetched when it is first needed, up
// to its next line, where it waits for the next Step; a chosen line lets it
// run on to that line; Run from a stop lets it go on to the end.

import { Faults } from './faults.js';
import { StopNavigation } from './stop-navigation.js';

export class ProgramControls {
  // name: the program's name as the status line says it;
  // script: the <script> element that brings the program's code;
  // factory() / steppingFactory(): the module factories of the program and
  //   of its stepping build, once their scripts have run;
  // steppingScript: the address of the stepping build's script;
  // area: what holds the program's terminals;
  // stepping(): what holds the stepping build at its stops (stepper.js),
  //   made once the page's code for stepping has arrived (see steppingCode);
  // start({ stepping }): readies the terminals for a run, at the click;
  // run(factory, watch): runs the program to its end, giving its exit status;
  // input(): the terminal the program reads from, if it has one now;
  // waitingFor: what the program waits for, as the status line says it
  //   ("a line: type it…": what it needs, then how to give it);
  // program: the program's name in ids and in the page's address;
  // runsFree() (if given): Run from a stop lets the program go on to its end.
  constructor(options) {
    Object.assign(this, options);
    const { name, button, stepButton, script, factory } = options;
    this.stepper = null;  // until the first Step
    this.running = null;  // 'run' or 'step' while the program runs
    this.waiting = false;  // the program waits for its input
    this.waits = 0;  // the waits for input begun, for what asks about a line only when it did not wait
    this.navigation = null;  // Back, Forward and the link to a stop, made with the stepper
    this.keyboardBack = null;  // where the keyboard was before a wait for input took it
    this.arrived = factory() ? Promise.resolve() : new Promise((resolve, reject) => {
      script.addEventListener('load', resolve);
      script.addEventListener('error', () => reject(new Error(`${name}'s code could not be loaded`)));
    });
    this.loaded = false;
    this.arrived.then(() => {
      this.loaded = true;
      // Unless something has been said meanwhile (a link that names no stop).
      if (!this.running && this.said === undefined) this.say('Not run yet.');
    }, (error) => {
      if (!this.running) this.say(`${error.message}. Reload the page to try again.`);
    });
    // A click on a button while it is disabled must not take the keyboard
    // from the terminal that has it. A disabled button takes no pointer
    // events (style.css), so the click lands on what holds it.
    button.parentElement.addEventListener('mousedown', (event) => {
      const box = button.getBoundingClientRect();
      const onButton = event.clientX >= box.left && event.clientX < box.right && event.clientY >= box.top &&
        event.clientY < box.bottom;
      if (button.disabled && onButton) event.preventDefault();
    });
    button.addEventListener('click', () => {
      if (!this.running) {
        this.runOnce({ stepping: false });
      } else if (this.running === 'step') {
        // From a stop, on to the end: the keyboard goes where a plain run puts it.
        this.stepper?.go('free');
        this.runsFree?.();
        this.input()?.focus();
      }
    });
    // Step is never disabled, so that the keyboard stays on it from stop to
    // stop. The second click of a double click is not a second Step.
    stepButton.addEventListener('click', (event) => {
      if (event.detail > 1) return;
      if (!this.running) this.runOnce({ stepping: true, mode: 'step' });
      else if (this.running === 'step') { if (this.stepper) this.goOn('step'); }
      else this.busy();
    });
    button.disabled = false;
    stepButton.disabled = false;
  }

  // A line of the source chosen: the program runs (on) to it.
  runTo(line) {
    const passed = this.running === 'step' ? this.stepper?.passedStop(line) : null;
    if (this.stepper && !this.stepper.canStopAt(line)) {
      this.say(`Line ${line} has no code that runs: choose a line with code.`);
    } else if (passed) {
      this.sayPassed(passed);
    } else if (!this.running) {
      this.runOnce({ stepping: true, mode: 'to-line', target: line });
    } else if (this.running === 'step') {
      if (this.stepper) this.goOn('to-line', line);
    } else {
      this.busy();
    }
  }

  // A stop by its number, as the page's address names it: looked at if this
  // run has passed it, else run (on) to.
  runToStop(number) {
    const passed = this.running !== 'run' && this.stepper?.records.find((record) => record.number === number);
    if (passed) {
      this.stepper.show(passed, false);
    } else if (!this.running) {
      this.runOnce({ stepping: true, mode: 'to-stop', target: number });
    } else if (this.running === 'step') {
      if (!this.stepper) return;
      if (number > this.stepper.passed) this.goOn('to-stop', number);
      else this.say(`${this.name} ran past stop ${number} without stopping: step from the start to see it.`);
    } else {
      this.busy();
    }
  }

  // The page's address names this program but no stop of it (`hash`).
  namesNoStop(hash) {
    this.say(`The link ${hash} names no stop: ${this.name}'s stops are numbered 1, 2, 3 and so on.`,
      { asIs: Boolean(this.running) });
  }

  // A line chosen that the run has passed for good: its last stop is shown,
  // and the program stays where it is. The status says both, as it stands.
  sayPassed(record) {
    this.stepper.show(record, false);
    this.say(`Line ${record.line} will not come again in this run: shown as it was at stop ${record.number}. ` +
      `${this.name} is still stopped at line ${this.stepper.current.line}.`, { asIs: true });
  }

  // Step or a line chosen while Run runs the shipped module, which has no stops.
  busy() {
    if (this.waiting) this.sayWaiting();
    else this.say(`${this.name} is running without stops: step once it has ended.`);
  }

  // Lets a stepping run go on; while it waits for its input, says so and
  // gives its terminal the keyboard: it stops once it has its input.
  goOn(mode, target) {
    this.stepper.go(mode, target);
    if (this.waiting) this.sayWaiting();
  }

  // Says what the program waits for; `focus`: and gives its terminal the keyboard.
  sayWaiting({ focus = true } = {}) {
    if (this.stepper?.mode === 'to-stop') {
      const [what, how] = this.waitingFor.split(': ');
      this.say(`${this.name} needs ${what} before it can reach stop ${this.stepper.target}: ${how}.`);
    } else {
      this.say(`${this.name} is waiting for ${this.waitingFor}.`);
    }
    if (focus) this.input()?.focus();
  }

  // The program's input, waited for: the status line says so meanwhile.
  // Stepped into the wait, the keyboard goes to the input (on the way to a
  // linked stop, wherever it was; else when it was in this program's part of
  // the page), and comes back to where it was at the next stop.
  async waitFor(input) {
    this.waiting = true;
    this.waits += 1;
    if (this.running === 'step' && this.stepper?.mode !== 'free') {
      const focused = document.activeElement;
      const here = !focused || focused === document.body || this.stepButton.closest('section')?.contains(focused);
      const focus = this.stepper.mode === 'to-stop' || here;
      if (focus && focused && focused !== document.body && !this.area.contains(focused)) this.keyboardBack = focused;
      this.sayWaiting({ focus });
    }
    try {
      return await input;
    } finally {
      this.waiting = false;
      if (this.running && !this.stepper?.stopped) this.say(`${this.name} is running…`);
    }
  }

  // While a stop passed is looked at, the status says so before `text`
  // (stop-navigation.js), unless `asIs`: a text that says itself which stop
  // is shown, said once, while the program's own status stays as it was.
  say(text, { asIs = false } = {}) {
    if (!asIs) this.said = text;
    this.status.textContent = this.navigation && !asIs ? this.navigation.statusFor(text) : text;
  }

  // The page's code for stepping and the stepping build's script, each
  // fetched once, at the first Step; then the stepper is made.
  async steppingCode() {
    await Promise.all([...ProgramControls.steppingScripts, this.steppingScript].map(ProgramControls.load));
    if (!this.stepper) this.stepper = this.madeStepper();
    return this.stepper;
  }

  madeStepper() {
    const stepper = this.stepping();
    stepper.inSight = this.stepButton.parentElement;
    stepper.onStopped = (record) => {
      const note = stepper.note ? ` ${stepper.note}` : '';
      this.say(`${this.name} stopped at line ${record.line}: ${stepper.sourceView.textOf(record.line)}${note}`);
      this.button.disabled = false;
      // The wait for input took the keyboard: back to where it was, unless the user has taken it elsewhere.
      const back = this.keyboardBack;
      this.keyboardBack = null;
      const focused = document.activeElement;
      if (back?.isConnected && (!focused || focused === document.body || this.area.contains(focused))) {
        back.focus({ preventScroll: true });
      }
    };
    stepper.onGoing = () => {
      this.say(`${this.name} is running…`);
      this.button.disabled = true;
    };
    this.navigation = new StopNavigation(this, stepper);
    this.faults = new Faults({ stepper, after: this.status.parentElement, program: this.program });
    return stepper;
  }

  // A script of the site, fetched once for the whole page; a failed fetch may be tried again.
  static load(address) {
    const loaded = ProgramControls.loaded;
    if (!loaded.has(address)) {
      loaded.set(address, new Promise((resolve, reject) => {
        const script = document.createElement('script');
        script.src = address;
        script.addEventListener('load', resolve);
        script.addEventListener('error', () => {
          script.remove();
          loaded.delete(address);
          reject(new Error(`${address} could not be loaded`));
        });
        document.head.append(script);
      }));
    }
    return loaded.get(address);
  }

  async runOnce({ stepping, mode, target }) {
    this.running = stepping ? 'step' : 'run';
    this.button.disabled = true;
    if (!stepping) this.stepper?.markEarlier();
    const loading = stepping ? !this.steppingFactory() : !this.loaded;
    this.say(loading ? `${this.name} is loading…` : `${this.name} is running…`);
    try {
      this.start({ stepping });
      const stepper = stepping ? await this.steppingCode() : null;
      const watch = stepping ? this.faults.watch(stepper.begin({ mode, target })) : undefined;
      if (!stepping) await this.arrived;
      this.say(`${this.name} is running…`);
      const status = await this.run(stepping ? this.steppingFactory() : this.factory(), watch);
      if (stepping) this.faults.ended();
      const missed = stepping && this.stepper.mode === 'to-stop'
        ? ` after stop ${this.stepper.passed}: it has no stop ${this.stepper.target}` : '';
      this.say(`${this.name} ended with status ${status}${missed}`);
    } catch (error) {
      this.say(`${this.name} could not run: ${error.message}`);
    } finally {
      if (stepping) this.stepper?.end();
      this.keyboardBack = null;
      this.running = null;
      this.button.disabled = false;
      const focused = document.activeElement;
      if (!focused || focused === document.body || this.area.contains(focused)) this.button.focus();
    }
  }
}

// What the page needs for stepping, fetched at the first Step.
ProgramControls.steppingScripts = ['stepping-code.js'];
ProgramControls.loaded = new Map();
