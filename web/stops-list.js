// The stops a run has passed, each to be looked at again. A loop's stops are
// folded into one item as soon as a line comes round again: the item says
// which lines and how many stops, and a number field picks any of them, so
// that thousands of passes stay one item. The whole list is one Tab stop,
// on the stop shown; the arrow keys, Home and End move among its items (Up
// and Down stay the number field's own).

// Where a stop is: its line of its file (a program of several files has a line 12 in each).
const placeOf = (record) => `${record.file ?? ''}:${record.line}`;

export class StopsList {
  // show(record): what looking at a stop does.
  constructor(list, show) {
    Object.assign(this, { list, show });
    this.clear();
    this.list.addEventListener('keydown', (event) => this.key(event));
  }

  key(event) {
    const controls = this.items.map((item) => item.element?.querySelector('button, input')).filter(Boolean);
    const at = controls.indexOf(event.target);
    if (at < 0) return;
    const field = event.target.tagName === 'INPUT';
    const moves = { ArrowLeft: at - 1, ArrowRight: at + 1 };
    if (!field) Object.assign(moves, { ArrowUp: at - 1, ArrowDown: at + 1, Home: 0, End: controls.length - 1 });
    if (!(event.key in moves)) return;
    event.preventDefault();
    const to = controls[Math.min(controls.length - 1, Math.max(0, moves[event.key]))];
    this.rove(to);
    to.focus();
  }

  // The one control of the list that Tab reaches: every other is made out of
  // its reach (fill), so that only the one before is to be moved.
  rove(control) {
    if (this.roving && this.roving !== control) this.roving.tabIndex = -1;
    if (control) control.tabIndex = 0;
    this.roving = control ?? null;
  }

  clear() {
    this.items = [];  // { records: [...], lines: Set, places: Set (file:line), loop, open, element }
    this.list.replaceChildren();
    this.list.dataset.passed = '0';
    this.current = null;
    // What a Step changes, kept so that it costs the same however many stops were passed:
    // the stops passed, the items to be (re)made, the item marked and the control Tab reaches.
    this.passed = 0;
    this.dirty = new Set();
    this.marked = null;
    this.roving = null;
    const heading = this.heading();
    heading.dataset.text ??= heading.textContent;
    heading.textContent = heading.dataset.text;
  }

  heading() {
    return document.getElementById(this.list.getAttribute('aria-labelledby'));
  }

  // A run without stops has started: the stops listed are of the stepped run before it.
  markEarlier() {
    const heading = this.heading();
    heading.textContent = `${heading.dataset.text} in the stepped run before this one`;
  }

  // The lines of the loop the program is still going round (empty if none):
  // lines that may come again.
  openLoop() {
    const last = this.items.at(-1);
    return last?.loop && last.open ? last.lines : new Set();
  }

  // A stop passed; the list on the page follows at render().
  add(record) {
    this.passed += 1;
    const last = this.items.at(-1);
    if (last?.loop && last.open && last.places.has(placeOf(record))) {
      last.records.push(record);
      this.dirty.add(last);
      return;
    }
    if (last?.loop) last.open = false;
    // The line came round again since the last loop: from its earlier stop on, a loop.
    let start = this.items.length;
    while (start > 0 && !this.items[start - 1].loop) --start;
    let again = start;
    while (again < this.items.length && !this.items[again].places.has(placeOf(record))) ++again;
    if (again < this.items.length) {
      const folded = this.items.splice(again);
      for (const item of folded) {
        item.element?.remove();
        this.dirty.delete(item);
        if (item === this.marked) this.marked = null;
      }
      const records = [...folded.flatMap((item) => item.records), record];
      this.push({ records, lines: new Set(records.map((each) => each.line)), places: new Set(records.map(placeOf)),
        loop: true, open: true });
      return;
    }
    this.push({ records: [record], lines: new Set([record.line]), places: new Set([placeOf(record)]), loop: false });
  }

  push(item) {
    this.items.push(item);
    this.dirty.add(item);
  }

  // Brings the page's list up to date, and marks `current` as the stop shown.
  // The list says how many stops were passed (data-passed), for scripts.
  render(current) {
    this.list.dataset.passed = String(this.passed);
    // Only the items at the list's end change: those new, and the loop the program goes round.
    for (const item of this.dirty) {
      if (!item.element) {
        item.element = document.createElement('li');
        this.list.append(item.element);
      }
      this.fill(item);
    }
    this.dirty.clear();
    this.mark(current);
  }

  fill(item) {
    const [first] = item.records;
    if (!item.loop) {
      const button = document.createElement('button');
      button.type = 'button';
      button.textContent = `${first.number}. Line ${first.line}`;
      button.tabIndex = -1;
      button.addEventListener('click', () => this.show(first));
      item.element.replaceChildren(button);
      return;
    }
    const last = item.records.at(-1);
    const lines = [...item.lines].sort((left, right) => left - right);
    const field = document.createElement('input');
    field.type = 'number';
    field.min = String(first.number);
    field.max = String(last.number);
    field.value = String(last.number);
    field.tabIndex = -1;
    // A field the page makes anew at each run: the browser need not keep its value in its history, which would
    // cost every change of the page's address (at each stop shown) a pass over every such field.
    field.autocomplete = 'off';
    const label = document.createElement('label');
    const text = `Stops ${first.number} to ${last.number}, a loop over lines ${lines.join(', ')}: look at stop`;
    label.append(text, ' ', field);
    field.addEventListener('change', () => {
      // By number: lines run on without stopping leave gaps between the numbers.
      const record = item.records.find((each) => each.number === Number(field.value));
      if (record) this.show(record);
    });
    item.element.className = 'loop';
    item.element.replaceChildren(label);
  }

  // The item holding the stop shown is marked as the current one; Tab comes
  // to it (to the last item when none is), unless the keyboard is in the list.
  mark(record) {
    this.current = record;
    const holding = record ? this.holding(record) : null;
    const controlOf = (item) => item?.element?.querySelector('button, input') ?? null;
    if (this.marked && this.marked !== holding) controlOf(this.marked)?.removeAttribute('aria-current');
    const current = controlOf(holding);
    this.marked = current ? holding : null;
    if (current) {
      current.setAttribute('aria-current', 'true');
      if (holding.loop && current.value !== String(record.number)) current.value = String(record.number);
    }
    const focused = this.list.contains(document.activeElement) ? document.activeElement : null;
    this.rove(focused ?? current ?? controlOf(this.items.at(-1)));
  }

  // The item that holds a stop, found by its number among the items, which are in the order of their stops.
  holding(record) {
    let [low, high] = [0, this.items.length - 1];
    while (low <= high) {
      const middle = (low + high) >> 1;
      const { records } = this.items[middle];
      if (records.at(-1).number < record.number) low = middle + 1;
      else if (records[0].number > record.number) high = middle - 1;
      else return this.items[middle];
    }
    return null;
  }
}
