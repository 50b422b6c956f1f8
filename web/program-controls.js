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
//
// While the program runs (Run, Run from a stop, on to a chosen line, or a
// wait for its input), Stop and Escape anywhere in its section stop it. A
// plain Run ends at once, as Ctrl+C ends a program in a shell (status 130,
// 128 + SIGINT). A stepped run stops at the next line it runs, shown with its
// picture, to be stepped on from there; at a wait for its input it ends as a
// plain Run does. A run to a line pauses every Stepper.PAUSE_AFTER stops that
// do not reach it: Go on runs on to it, Stop stays at the pause.

import { Faults } from './faults.js';
import { Trap } from './traps.js';
import { StopNavigation } from './stop-navigation.js';

export class ProgramControls {
  // name: the program's name as the status line says it;
  // moduleScript: the address of the script that brings the program's code,
  //   fetched at the first Run or when the program's section comes near the
  //   screen, so that a page of many programs loads only those it shows;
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
  // runsFree() (if given): Run from a stop lets the program go on to its end;
  // replay(factory, watch): runs the stepping build again on the input the
  //   last plain run was given, showing nothing, giving its exit status.
  constructor(options) {
    Object.assign(this, options);
    const { button, stepButton, factory } = options;
    this.stepper = null;  // until the first Step
    this.running = null;  // 'run' or 'step' while the program runs
    this.waiting = false;  // the program waits for its input
    this.waits = 0;  // the waits for input begun, for what asks about a line only when it did not wait
    this.navigation = null;  // Back, Forward and the link to a stop, made with the stepper
    this.keyboardBack = null;  // where the keyboard was before a wait for input took it
    this.module = null;  // the running module's options object, which its run-time gives stop(status)
    this.stopping = false;  // Stop was pressed and the run is to end (where: 'at its last stop', a stepped run's)
    this.stopFocus = false;  // Stop was pressed in a stepped run: the keyboard to Step at the stop it comes to
    this.stopTimer = null;  // after a stepped Stop: what ends the run if no line comes
    this.stopButton = document.getElementById(`stop-${options.program}`);
    this.goOnButton = document.getElementById(`go-on-${options.program}`);
    this.arrived = null;  // the program's code, once asked for
    this.loaded = Boolean(factory());
    this.fetchWhenNear(button.closest('section') ?? button);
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
    this.stopButton.addEventListener('click', () => this.stop());
    this.goOnButton.addEventListener('click', () => this.goOnAfterPause());
    // Escape stops the program from anywhere in its section, its terminal
    // included: the terminals' lines have no use for it (an escape sequence is
    // no part of a line). Taken before the terminal sees it.
    stepButton.closest('section')?.addEventListener('keydown', (event) => {
      if (event.key !== 'Escape' || !this.canStop()) return;
      event.preventDefault();
      event.stopPropagation();
      this.stop();
    }, true);
    button.disabled = false;
    stepButton.disabled = false;
    this.stopButton.disabled = false;
    this.goOnButton.disabled = false;
  }

  // Whether Stop is offered: while the program runs, not while it is held at a stop (unless paused there).
  canStop() {
    if (this.running === 'run') return true;
    return this.running === 'step' && (!this.stepper?.stopped || this.stepper.paused);
  }

  // Stop and Go on shown as the run stands; the keyboard, if it was on one
  // that goes, to `keyboardTo` (Step or Run).
  showStop(keyboardTo = this.running === 'step' ? this.stepButton : this.button) {
    const stoppable = this.canStop();
    const goOn = stoppable && this.running === 'step' && this.stepper?.paused;
    for (const [shown, element] of [[stoppable, this.stopButton], [goOn, this.goOnButton]]) {
      if (!shown && document.activeElement === element) keyboardTo.focus({ preventScroll: true });
      element.hidden = !shown;
    }
  }

  // Stop, by its button or Escape.
  stop() {
    if (!this.canStop()) return;
    if (this.running === 'step' && this.stepper && !this.waiting) {
      this.stopFocus = true;
      if (this.stepper.paused) {
        this.stepper.settle('Stopped here by Stop.');
      } else {
        this.stepper.stopSoon('Stopped here by Stop.');
        this.say(`${this.name} is stopping…`);
        // A loop whose passes run no line of their own never comes to a
        // stop: the run ends, its last stop shown.
        clearTimeout(this.stopTimer);
        this.stopTimer = setTimeout(() => {
          if (this.running !== 'step' || this.stepper.stopped || this.waiting) return;
          this.stopping = 'at its last stop';
          this.module?.stop?.(ProgramControls.STOPPED_STATUS);
        }, ProgramControls.STOP_WAIT);
      }
      this.showStop();
      return;
    }
    // A plain Run, or a stepped run at its wait for input: the run ends where it is.
    this.stopping = true;
    this.module?.stop?.(ProgramControls.STOPPED_STATUS);
  }

  // Go on from a pause on the way to a line: on to it again.
  goOnAfterPause() {
    if (this.running !== 'step' || !this.stepper?.paused) return;
    this.stopButton.focus({ preventScroll: true });
    this.stepper.go(this.stepper.mode, this.stepper.target, this.stepper.targetFile);
  }

  // The program's code, fetched once (again after a fetch that failed).
  fetchModule() {
    if (!this.arrived) {
      this.arrived = this.loaded ? Promise.resolve() : ProgramControls.load(this.moduleScript).catch(() => {
        this.arrived = null;
        throw new Error(`${this.name}'s code could not be loaded`);
      });
      this.arrived.then(() => {
        this.loaded = true;
      }, (error) => {
        if (!this.running) this.say(`${error.message}. Reload the page to try again.`);
      });
    }
    return this.arrived;
  }

  // The program's code fetched ahead of its Run as its part of the page comes
  // near the screen (within a quarter of its height).
  fetchWhenNear(part) {
    if (this.loaded || typeof IntersectionObserver !== 'function') return;
    const watcher = new IntersectionObserver((entries) => {
      if (!entries.some((entry) => entry.isIntersecting)) return;
      watcher.disconnect();
      this.fetchModule().catch(() => {});
    }, { rootMargin: '25% 0px' });
    watcher.observe(part);
  }

  // A line of the source chosen (of `file`, when the program has several): the program runs (on) to it.
  runTo(line, file) {
    const passed = this.running === 'step' ? this.stepper?.passedStop(line, file) : null;
    if (this.stepper && !this.stepper.canStopAt(line, file)) {
      this.say(`Line ${line} has no code that runs: choose a line with code.`);
    } else if (passed) {
      this.sayPassed(passed);
    } else if (!this.running) {
      this.runOnce({ stepping: true, mode: 'to-line', target: line, file });
    } else if (this.running === 'step') {
      if (this.stepper) this.goOn('to-line', line, file);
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
    else this.say(`${this.name} is running without stops: stop it, or step once it has ended.`);
  }

  // Lets a stepping run go on; while it waits for its input, says so and
  // gives its terminal the keyboard: it stops once it has its input.
  goOn(mode, target, file) {
    this.stepper.go(mode, target, file);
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
    this.showStop();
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
      // A stop in another file than the first names its file.
      const file = record.file && record.file !== stepper.firstFile ? ` of ${record.file}` : '';
      this.say(`${this.name} stopped at line ${record.line}${file}: ${stepper.sourceView.textOf(record.line, record.file)}${note}`);
      this.button.disabled = false;
      this.showStop();
      // Stopped by Stop (by Escape from anywhere in the section too): the keyboard on Step, to step on from there.
      const focusedNow = document.activeElement;
      const inSection = this.stepButton.closest('section')?.contains(focusedNow);
      if (this.stopFocus && (!focusedNow || focusedNow === document.body || inSection)) {
        this.stepButton.focus({ preventScroll: true });
      }
      this.stopFocus = false;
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
      this.showStop();
    };
    this.navigation = new StopNavigation(this, stepper);
    this.faults = new Faults({ stepper, after: this.status.parentElement, program: this.program });
    return stepper;
  }

  // A trap ended the run: said at its line, and the status a Linux shell
  // shows for its signal. After a plain Run, whose module knows no lines,
  // the stepping build runs again on the same input to find it; where that
  // finds nothing (or cannot be had), what the trap was is said alone.
  async trapped(trap, stepping) {
    if (stepping) return `${this.name} ended with status ${this.faults.fault ? trap.status : this.faults.thrown(trap)}`;
    this.say(`${this.name} stopped: finding the line…`);
    try {
      await this.steppingCode();
      const status = await this.faults.replay((watch) => this.replay(this.steppingFactory(), watch), Trap.of);
      if (status !== null) return `${this.name} ended with status ${status}`;
    } catch {
      // Without the stepping build the trap is said without its line.
    }
    return `${this.name} ended with status ${trap.status}: it ${trap.words}.`;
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

  async runOnce({ stepping, mode, target, file }) {
    this.running = stepping ? 'step' : 'run';
    this.button.disabled = true;
    if (!stepping) this.stepper?.markEarlier();
    if (!stepping) this.faults?.begin();
    const loading = stepping ? !this.steppingFactory() : !this.loaded;
    this.say(loading ? `${this.name} is loading…` : `${this.name} is running…`);
    try {
      this.start({ stepping });
      const stepper = stepping ? await this.steppingCode() : null;
      const watch = stepping ? this.faults.watch(stepper.begin({ mode, target, file })) : undefined;
      if (!stepping) await this.fetchModule();
      this.say(`${this.name} is running…`);
      this.showStop();
      const factory = stepping ? this.steppingFactory() : this.factory();
      // The options the module is made with become its Module object, on which its run-time puts stop().
      const status = await this.run((options) => {
        this.module = options;
        const made = factory(options);
        if (this.stopping) options.stop?.(ProgramControls.STOPPED_STATUS);
        return made;
      }, watch);
      if (stepping) this.faults.ended();
      const missed = stepping && this.stepper.mode === 'to-stop' && !this.faults.fault
        ? ` after stop ${this.stepper.passed}: it has no stop ${this.stepper.target}` : '';
      const last = this.stopping === 'at its last stop' ? this.stepper.records.at(-1) : null;
      const shown = last ? `; no line of its own came round to stop at, so its last stop is shown (stop ${last.number}, ` +
        `line ${last.line})` : '';
      if (this.stopping) this.say(`${this.name} was stopped: it ended with status ${status}${shown}`);
      else this.say(`${this.name} ended with status ${status}${missed}`);
    } catch (error) {
      const trap = Trap.of(error);
      if (trap) this.say(await this.trapped(trap, stepping));
      else this.say(`${this.name} could not run: ${Trap.reason(error)}`);
    } finally {
      clearTimeout(this.stopTimer);
      if (stepping) this.stepper?.end({ showLast: this.stopping === 'at its last stop' });
      this.keyboardBack = null;
      this.running = null;
      this.module = null;
      this.stopping = false;
      this.button.disabled = false;
      this.showStop(this.button);
      const focused = document.activeElement;
      if (!focused || focused === document.body || this.area.contains(focused)) this.button.focus();
    }
  }
}

// The status a run stopped by Stop ends with: what a shell shows for a
// program Ctrl+C stopped (128 + SIGINT).
ProgramControls.STOPPED_STATUS = 130;
// How long a stepped run stopped by Stop may take to come to its next line, in milliseconds.
ProgramControls.STOP_WAIT = 300;
// What the page needs for stepping, fetched at the first Step.
ProgramControls.steppingScripts = ['stepping-code.js'];
ProgramControls.loaded = new Map();
