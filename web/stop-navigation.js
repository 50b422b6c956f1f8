// First, Back, Forward and Last: the stops a run has passed, looked at again
// without running the program, from buttons and from keys. While a stop is
// looked at that is not where the program is, the status says so; the link
// to the stop shown (stop-link.js) follows it.
//
// The keys (← Back, → Forward, Shift+← First, Shift+→ Last) act on the
// program whose part of the page has the keyboard, or, with the keyboard in
// neither, on the one whose stop was shown last; never where the arrows have
// a use of their own: a terminal, a field, a list (the source, the stops).

import { StopLink } from './stop-link.js';

export class StopNavigation {
  constructor(controls, stepper) {
    Object.assign(this, { controls, stepper });
    this.shown = null;  // the stop shown
    this.records = null;  // the stops of the run it is one of
    this.looking = false;  // shown to look back, not because the program is there
    const { name, program } = controls;
    this.bar = document.createElement('div');
    this.bar.className = 'stop-navigation';
    const group = document.createElement('p');
    group.className = 'stop-buttons';
    group.setAttribute('role', 'group');
    group.setAttribute('aria-label', `Look at ${name}'s stops passed`);
    const button = (text, move, keys, arrow, after) => {
      const element = document.createElement('button');
      element.type = 'button';
      element.dataset.move = move;
      element.setAttribute('aria-keyshortcuts', keys);
      // The arrow is for the eye: the name begins with the word.
      const glyph = Object.assign(document.createElement('span'), { textContent: arrow });
      glyph.setAttribute('aria-hidden', 'true');
      element.append(...(after ? [text, ' ', glyph] : [glyph, ' ', text]));
      // A button with nothing to go to stays in the Tab order, so that the keyboard is not lost from it.
      element.addEventListener('click', () => this.go(move));
      return element;
    };
    this.buttons = [
      button('First', 'first', 'Shift+ArrowLeft', '«', false),
      button('Back', 'back', 'ArrowLeft', '‹', false),
      button('Forward', 'forward', 'ArrowRight', '›', true),
      button('Last', 'last', 'Shift+ArrowRight', '»', true),
    ];
    this.link = new StopLink(program, name);
    group.append(...this.buttons, this.link.element);
    const keys = document.createElement('p');
    keys.className = 'hint';
    keys.innerHTML = 'Keys: <kbd>←</kbd> Back, <kbd>→</kbd> Forward, <kbd>Shift</kbd>+<kbd>←</kbd> First, '
      + '<kbd>Shift</kbd>+<kbd>→</kbd> Last; not while the keyboard is in a terminal, a field, the source or the stops.';
    this.bar.append(group, keys);
    controls.button.parentElement.after(this.bar);
    stepper.onShown = (record, announce) => this.showing(record, announce);
    if (StopNavigation.all.length === 0) document.addEventListener('keydown', StopNavigation.key);
    StopNavigation.all.push(this);
    this.update();
  }

  // Where the keyboard is, the arrows are not ours.
  static key(event) {
    if (event.ctrlKey || event.altKey || event.metaKey || event.defaultPrevented) return;
    const moves = { ArrowLeft: event.shiftKey ? 'first' : 'back', ArrowRight: event.shiftKey ? 'last' : 'forward' };
    const move = moves[event.key];
    const at = event.target instanceof Element ? event.target : null;
    if (!move || at?.closest(StopNavigation.keysTakenBy)) return;
    const section = at?.closest('section');
    const navigation = section ? StopNavigation.all.find((each) => section.contains(each.bar)) : StopNavigation.lastShown;
    if (navigation?.go(move)) event.preventDefault();
  }

  // The stops of this run, and where among them the stop shown is: past
  // the last when none of them has been shown yet. While Run runs the
  // shipped module, which has no stops, none.
  get at() {
    const records = this.controls.running === 'run' ? [] : this.stepper.records;
    // A stop is kept at its number's place among its run's stops (stepper.js): found there without a search.
    const placed = this.shown && records?.[this.shown.number - 1] === this.shown ? this.shown.number - 1 : -1;
    const index = this.records === records && this.shown ? (placed >= 0 ? placed : records.indexOf(this.shown)) : -1;
    return { records: records ?? [], index: index >= 0 ? index : (records ?? []).length };
  }

  // Shows the first, the previous, the next or the last stop passed; whether there are any.
  go(move) {
    const { records, index } = this.at;
    if (records.length === 0) return false;
    const record = records[{ first: 0, back: index - 1, forward: index + 1, last: records.length - 1 }[move]];
    if (record && record !== this.shown) this.stepper.show(record, false);
    return true;
  }

  // A stop shown: because the program stopped there (`announce`) or goes on
  // from it, or to look at it; null: none (the program is past them).
  showing(record, announce) {
    this.shown = record;
    this.records = this.stepper.records;
    this.looking = Boolean(record) && !announce && !(record === this.stepper.current && this.controls.running);
    if (record) {
      StopNavigation.lastShown = this;
      this.link.follow(record);
    }
    this.controls.say(this.controls.said);
  }

  // The status line for what the program says (`text`), with the stop looked
  // at first. The buttons are brought up to date with it: whatever changes
  // the status may have added a stop or begun a new run.
  statusFor(text) {
    this.update();
    const { records, index } = this.at;
    if (!this.looking || index >= records.length) return text;
    const { name } = this.controls;
    // The program's own stop is said short; anything else said meanwhile stays.
    const stoppedThere = this.stepper.stopped && text.startsWith(`${name} stopped at line `);
    const where = stoppedThere ? `${name} is stopped at line ${this.stepper.current.line}` : text;
    return `Looking at stop ${this.shown.number}, line ${this.shown.line}; ${where}`;
  }

  update() {
    const { records, index } = this.at;
    const last = records.length - 1;
    const can = { first: last >= 0 && index !== 0, back: index > 0, forward: index < last,
      last: last >= 0 && index !== last };
    for (const button of this.buttons) button.setAttribute('aria-disabled', String(!can[button.dataset.move]));
    if (index >= records.length) this.link.hide();
  }
}

// What takes the arrow keys for itself.
StopNavigation.keysTakenBy = 'input, textarea, select, [contenteditable]:not([contenteditable="false"]), .terminal, '
  + '[role="listbox"], [role="grid"], [role="tree"], [role="slider"], [role="menu"], [role="tablist"], .stops';
StopNavigation.all = [];
StopNavigation.lastShown = null;
