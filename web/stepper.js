// Holds a program at each of its stops while the learner steps through it:
// each stop's line marked in the source, the memory it is about read from
// the program, and every stop passed kept in a list, to be looked back at
// as it was.
'use strict';

class Stepper {
  // describe(stop, facts, lineText): what the panel shows at a stop, as
  //   { rows: [{ name, address, size }], notes: [text] };
  // onStopped(record) / onGoing(): the program has stopped at a stop / goes on.
  constructor({ sourceView, panel, list, describe, onStopped, onGoing }) {
    Object.assign(this, { sourceView, panel, list, describe, onStopped, onGoing });
    this.current = null;
  }

  // The watch a new run hands its module: it stops at each stop while
  // `stepping`, and notes the memory the run-time hands out and takes back.
  begin(stepping) {
    this.stops = [];
    this.facts = {};
    this.resume = null;
    this.current = null;
    this.list.replaceChildren();
    this.panel.clear();
    this.sourceView.mark(0);
    const watch = {
      stepping,
      stop: (event) => this.stopAt(event),
      memory: ({ call, address, size }) => { this.facts[call] = { address, size }; },
    };
    this.watch = watch;
    return watch;
  }

  stopAt(event) {
    const line = this.sourceView.lineOf(event.places);
    const { rows, notes } = this.describe(event, this.facts, this.sourceView.textOf(line));
    const before = this.stops.at(-1);
    const record = {
      number: this.stops.length + 1,
      call: event.call,
      line,
      notes,
      rows: rows.map(({ name, address, size }) => {
        const bytes = event.memory.slice(address, address + size);
        const earlier = before?.rows.find((row) => row.address === address && row.bytes.length === size)?.bytes;
        const changed = earlier ? [...bytes].flatMap((byte, index) => (byte !== earlier[index] ? [index] : [])) : [];
        return { name, address, bytes, changed };
      }),
    };
    this.stops.push(record);
    this.addToList(record);
    this.show(record, true);
    this.current = record;
    this.onStopped(record);
    return new Promise((resolve) => { this.resume = resolve; });
  }

  addToList(record) {
    const item = document.createElement('li');
    const button = document.createElement('button');
    button.type = 'button';
    button.textContent = `${record.call}, line ${record.line}`;
    button.addEventListener('click', () => this.show(record, false));
    item.append(button);
    this.list.append(item);
    record.button = button;
  }

  // The stop's mark and memory, as they were at it.
  show(record, announce) {
    this.sourceView.mark(record.line);
    this.panel.show(record, announce);
    for (const stop of this.stops) {
      if (stop === record) stop.button.setAttribute('aria-current', 'true');
      else stop.button.removeAttribute('aria-current');
    }
  }

  // Lets the program go on: to its next stop, or with `free`, to its end.
  go({ free = false } = {}) {
    if (!this.resume) return;
    if (free) this.watch.stepping = false;
    const resume = this.resume;
    this.resume = null;
    if (this.current) this.show(this.current, false);
    this.onGoing();
    resume();
  }

  get stopped() {
    return this.resume !== null;
  }

  // The run has ended: nothing holds it any more; what was passed stays listed.
  end() {
    this.resume = null;
    this.sourceView.mark(0);
  }
}
