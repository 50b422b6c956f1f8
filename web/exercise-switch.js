// A program's exercise modes, as its controls offer them: the checkbox
// "Predict before each Step" and the button "Fill in this stop"
// (program-section.html), and a link that names a mode (stop-address.js).
// The exercises' code (exercise-code.js) and what stepping needs are fetched
// the first time a mode is turned on, so that a page that never uses them
// loads none of it.

import { ProgramControls } from './program-controls.js';
import { Exercises } from './exercises.js';

export class ExerciseSwitch {
  constructor(controls, section) {
    this.controls = controls;
    this.section = section;
    this.made = null;
    this.predictBox = section.querySelector('input[data-exercise="predict"]');
    this.fillButton = section.querySelector('button[data-exercise="fill"]');
    this.predictBox?.addEventListener('change', () => this.predict(this.predictBox.checked));
    this.fillButton?.addEventListener('click', () => this.fill());
  }

  // The exercises, their code and the stepper made the first time.
  async exercises() {
    if (!this.made) {
      this.made = (async () => {
        const stepper = await this.controls.steppingCode();
        await ProgramControls.load('exercise-code.js');
        return new Exercises({ controls: this.controls, stepper, section: this.section });
      })();
      this.made.catch(() => { this.made = null; });
    }
    return this.made;
  }

  async predict(on) {
    if (this.predictBox) this.predictBox.checked = on;
    try {
      (await this.exercises()).predict.turn(on);
    } catch (error) {
      this.controls.say(`${error.message}. Reload the page to try again.`);
    }
  }

  // Fill in the stop shown, or (`number`) the stop a link names once it is shown.
  async fill(number = 0) {
    try {
      (await this.exercises()).fill?.begin(number);
    } catch (error) {
      this.controls.say(`${error.message}. Reload the page to try again.`);
    }
  }
}
