// The link to the stop shown: a real link, to copy or share, whose address
// names the program and the stop (stop-address.js); the page's own address
// follows it, replaced rather than added to the browser's history, so that
// Back in the browser does not walk through every Step.

import { StopAddress } from './stop-address.js';

export class StopLink {
  constructor(program, name) {
    Object.assign(this, { program, name });
    this.element = document.createElement('a');
    this.element.className = 'stop-link';
    this.element.hidden = true;
  }

  // Shows the link to `record`, and makes it the page's address.
  follow(record) {
    const address = StopAddress.of(this.program, record.number);
    const which = Object.assign(document.createElement('span'),
      { className: 'visually-hidden', textContent: `: ${this.name}'s stop ${record.number}` });
    this.element.replaceChildren('Link to this stop', which);
    this.element.href = address;
    this.element.hidden = false;
    if (window.location.hash !== address) window.history.replaceState(window.history.state, '', address);
  }

  // No stop of this run shown yet.
  hide() {
    this.element.hidden = true;
  }
}
