// The link to the stop shown: a real link, to copy or share, whose address
// names the program and the stop (stop-address.js); the page's own address
// follows it, replaced rather than added to the browser's history, so that
// Back in the browser does not walk through every Step. Beside it, while an
// exercise is on, the link to the exercise (the stop to fill in, or
// predicting from the start); and the <iframe> of embed.html at the exercise
// or the stop shown, for a course's page (embedCode, "Copy embed code").

import { StopAddress } from './stop-address.js';

export class StopLink {
  constructor(program, name) {
    Object.assign(this, { program, name });
    this.element = document.createElement('a');
    this.element.className = 'stop-link';
    this.element.hidden = true;
    this.exercise = Object.assign(document.createElement('a'), { className: 'exercise-link', hidden: true });
    this.mode = null;  // the exercise on: 'fill', 'predict' or null
    this.record = null;
  }

  // Shows the link to `record`, and makes it the page's address.
  follow(record) {
    this.record = record;
    const address = StopAddress.of(this.program, record.number);
    const which = Object.assign(document.createElement('span'),
      { className: 'visually-hidden', textContent: `: ${this.name}'s stop ${record.number}` });
    this.element.replaceChildren('Link to this stop', which);
    this.element.href = address;
    this.element.hidden = false;
    if (!this.exercise.isConnected) this.element.after(this.exercise);
    this.showExercise();
    if (window.location.hash !== address) window.history.replaceState(window.history.state, '', address);
  }

  // The exercise on now ('fill' at the stop shown, 'predict', or null).
  exerciseIs(mode) {
    this.mode = mode;
    this.showExercise();
  }

  // The address of the exercise shown, else null.
  exerciseAddress() {
    if (this.mode === 'fill' && this.record) return StopAddress.of(this.program, this.record.number, 'fill');
    if (this.mode === 'predict') return StopAddress.predicting(this.program);
    return null;
  }

  showExercise() {
    const address = this.exerciseAddress();
    this.exercise.hidden = !address || this.element.hidden;
    if (!address) return;
    const what = this.mode === 'fill' ? `fill in ${this.name}'s stop ${this.record.number}` : `predict each line of ${this.name}`;
    this.exercise.replaceChildren('Link to this exercise',
      Object.assign(document.createElement('span'), { className: 'visually-hidden', textContent: `: ${what}` }));
    this.exercise.href = address;
  }

  // The <iframe> markup for the exercise or the stop shown, with a title that says it.
  embedCode() {
    const hash = this.exerciseAddress() ?? StopAddress.of(this.program, this.record?.number ?? 1);
    const what = this.mode === 'fill' ? `fill in stop ${this.record.number}` : this.mode === 'predict' ? 'predict each line'
      : `stop ${this.record?.number ?? 1}`;
    return StopAddress.embedCode(hash, `${this.name}, ${what}, stepped in the browser`);
  }

  // No stop of this run shown yet.
  hide() {
    this.element.hidden = true;
    this.exercise.hidden = true;
  }
}
