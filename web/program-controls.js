// A program's Run button and status line. A click before the program's code
// has arrived is kept, and the run starts when it comes; one run at a time;
// when a run ends the keyboard goes back to the button, unless the user has
// taken it elsewhere meanwhile.
'use strict';

class ProgramControls {
  // name: the program's name as the status line says it;
  // script: the <script> element that brings the program's code;
  // factory(): the program's module factory once that script has run, looked
  //   up at each run;
  // area: what holds the program's terminals;
  // start(): readies them for a run, at the click;
  // run(factory): runs the program to its end, giving its exit status.
  constructor({ name, button, status, script, factory, area, start, run }) {
    Object.assign(this, { name, button, status, factory, area, start, run });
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
    // A click on the button while it is disabled must not take the keyboard
    // from the terminal that has it. A disabled button takes no pointer
    // events (style.css), so the click lands on what holds it.
    button.parentElement.addEventListener('mousedown', (event) => {
      const box = button.getBoundingClientRect();
      const onButton = event.clientX >= box.left && event.clientX < box.right && event.clientY >= box.top &&
        event.clientY < box.bottom;
      if (button.disabled && onButton) event.preventDefault();
    });
    button.addEventListener('click', () => this.runOnce());
    button.disabled = false;
  }

  say(text) {
    this.status.textContent = text;
  }

  async runOnce() {
    if (this.running) return;
    this.running = true;
    this.button.disabled = true;
    this.say(this.loaded ? `${this.name} is running…` : `${this.name} is loading…`);
    try {
      this.start();
      await this.arrived;
      this.say(`${this.name} is running…`);
      this.say(`${this.name} ended with status ${await this.run(this.factory())}`);
    } catch (error) {
      this.say(`${this.name} could not run: ${error.message}`);
    } finally {
      this.running = false;
      this.button.disabled = false;
      const focused = document.activeElement;
      if (!focused || focused === document.body || this.area.contains(focused)) this.button.focus();
    }
  }
}
