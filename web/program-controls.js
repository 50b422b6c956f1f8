// A program's Run and Step buttons and its status line. A click before the
// program's code has arrived is kept, and the run starts when it comes; one
// run at a time; when a run ends the keyboard goes back to Run, unless the
// user has taken it elsewhere meanwhile.
//
// Run runs the program to its end (it still waits for its input). Step
// starts it, or lets it go on, up to its next stop, where it waits for the
// next Step; Run from a stop lets it go on to the end.
'use strict';

class ProgramControls {
  // name: the program's name as the status line says it;
  // script: the <script> element that brings the program's code;
  // factory(): the program's module factory once that script has run, looked
  //   up at each run;
  // area: what holds the program's terminals;
  // stepper: what holds the program at its stops (stepper.js);
  // start({ stepping }): readies the terminals for a run, at the click;
  // run(factory, watch): runs the program to its end, giving its exit status.
  constructor({ name, button, stepButton, status, script, factory, area, stepper, start, run }) {
    Object.assign(this, { name, button, stepButton, status, factory, area, stepper, start, run });
    this.running = false;
    this.arrived = factory() ? Promise.resolve() : new Promise((resolve, reject) => {
      script.addEventListener('load', resolve);
      script.addEventListener('error', () => reject(new Error(`${name}'s code could not be loaded`)));
    });
    this.loaded = false;
    this.arrived.then(() => {
      this.loaded = true;
      if (!this.running) this.say('Not run yet.');
    }, (error) => {
      if (!this.running) this.say(`${error.message}. Reload the page to try again.`);
    });
    stepper.onStopped = (record) => {
      this.say(`${name} stopped at line ${record.line}, before ${record.call}: ${stepper.sourceView.textOf(record.line)}`);
      button.disabled = false;
    };
    stepper.onGoing = () => {
      this.say(`${name} is running…`);
      button.disabled = true;
    };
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
      if (this.running) stepper.go({ free: true });
      else this.runOnce({ stepping: false });
    });
    // Step is never disabled, so that the keyboard stays on it from stop to
    // stop: between stops it asks for the next one.
    stepButton.addEventListener('click', () => {
      if (!this.running) this.runOnce({ stepping: true });
      else if (stepper.stopped) stepper.go();
      else if (stepper.watch) stepper.watch.stepping = true;
    });
    button.disabled = false;
    stepButton.disabled = false;
  }

  say(text) {
    this.status.textContent = text;
  }

  async runOnce({ stepping }) {
    this.running = true;
    this.button.disabled = true;
    this.say(this.loaded ? `${this.name} is running…` : `${this.name} is loading…`);
    try {
      this.start({ stepping });
      const watch = this.stepper.begin(stepping);
      await this.arrived;
      this.say(`${this.name} is running…`);
      this.say(`${this.name} ended with status ${await this.run(this.factory(), watch)}`);
    } catch (error) {
      this.say(`${this.name} could not run: ${error.message}`);
    } finally {
      this.stepper.end();
      this.running = false;
      this.button.disabled = false;
      const focused = document.activeElement;
      if (!focused || focused === document.body || this.area.contains(focused)) this.button.focus();
    }
  }
}
