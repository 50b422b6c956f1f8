// A program's exercise modes, as its controls offer them: the checkbox
// "Predict before each Step" and the button "Fill in this stop"
// (program-section.html), and a link that names a mode (stop-address.js);
// and "Copy embed code", the <iframe> of the embed page at the exercise or
// the stop shown (the program at its start before the first Step).
// The exercises' code (exercise-code.js) and what stepping needs are fetched
// the first time a mode is turned on, so that a page that never uses them
// loads none of it.

import { ProgramControls } from './program-controls.js';
import { StopAddress } from './stop-address.js';
import { Exercises } from './exercises.js';

export class ExerciseSwitch {
  constructor(controls, section) {
    this.controls = controls;
    this.section = section;
    this.made = null;
    this.predictBox = section.querySelector('input[data-exercise="predict"]');
    this.fillButton = section.querySelector('button[data-exercise="fill"]');
    this.embedButton = section.querySelector('button[data-exercise="embed"]');
    this.predictBox?.addEventListener('change', () => this.predict(this.predictBox.checked));
    this.fillButton?.addEventListener('click', () => this.fill());
    this.embedButton?.addEventListener('click', () => this.copyEmbed());
    this.code = Object.assign(document.createElement('p'), { className: 'embed-markup', hidden: true });
    this.embedButton?.parentElement.after(this.code);
    for (const control of [this.predictBox, this.fillButton, this.embedButton]) if (control) control.disabled = false;
  }

  // The markup, on the clipboard where the browser lets it, and shown to copy by hand.
  async copyEmbed() {
    const { controls } = this;
    const link = controls.navigation?.link;
    const markup = link?.record ? link.embedCode()
      : StopAddress.embedCode(`#${controls.program}`, `${controls.name}, stepped in the browser`);
    this.code.replaceChildren('Embed code: ', Object.assign(document.createElement('code'), { textContent: markup }));
    this.code.dataset.embedCode = markup;
    this.code.hidden = false;
    try {
      await navigator.clipboard.writeText(markup);
      this.code.append(' (copied)');
    } catch {
      this.code.append(' (select it to copy)');
    }
  }

  // The exercises, their code and the stepper made the first time.
  async exercises() {
    if (!this.made) {
      this.made = (async () => {
        const stepper = await this.controls.steppingCode();
        await Promise.all([ProgramControls.load('exercise-code.js'), ExerciseSwitch.stylesheet()]);
        return new Exercises({ controls: this.controls, stepper, section: this.section });
      })();
      this.made.catch(() => { this.made = null; });
    }
    return this.made;
  }

  // The exercises' stylesheet, fetched once for the whole page.
  static stylesheet() {
    ExerciseSwitch.styled ??= new Promise((resolve) => {
      const link = Object.assign(document.createElement('link'), { rel: 'stylesheet', href: 'exercises.css' });
      // Unstyled, the exercises still work: a failed fetch stops nothing.
      link.addEventListener('load', resolve);
      link.addEventListener('error', resolve);
      document.head.append(link);
    });
    return ExerciseSwitch.styled;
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
