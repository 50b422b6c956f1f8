// What the program holds at a stop, as rows read from its memory there
// (snapshot.js): each variable with its type, address, bytes (lowest address
// first) and value, each heap block as the object it holds, each string
// literal pointed at and each block given back that is still pointed at; a
// structure's members and an array's elements shown listed inside their
// row, at any depth, the elements not shown as one line for each run of
// them. A pointer says what it points at and links to that box. Bytes
// changed since the stop before are marked, rows new since then too, and
// both are said to screen readers once, when the program stops there.

import { Snapshot } from './snapshot.js';
import { Stepper } from './stepper.js';
import { Values } from './values.js';

// The rows made whole at each stop; past them, a row is first made as its
// words alone (its name, type, address and value, and what it points at:
// all a screen reader reads of it) and whole when it comes near the screen
// or takes the keyboard, so that a stop of a thousand nodes costs what is on
// the screen.
const WHOLE_ROWS = 60;

export class MemoryPanel {
  // `program` makes the rows' ids unique on the page; `name` is the program's as the heading says it.
  constructor(container, program, name) {
    this.program = program;
    this.name = name;
    this.heading = document.createElement('h3');
    this.heading.id = `${program}-memory-heading`;
    this.heading.textContent = `${name}'s memory at this stop`;
    this.groups = document.createElement('div');
    this.groups.className = 'memory';
    this.changes = document.createElement('p');
    this.changes.className = 'visually-hidden';
    this.changes.setAttribute('aria-live', 'polite');
    container.append(this.heading, this.groups, this.changes);
    container.setAttribute('aria-labelledby', this.heading.id);
    container.setAttribute('role', 'region');
    // A row made as its words alone, made whole when it comes within a screen of being seen, or takes the keyboard.
    this.outlines = new WeakMap();
    this.nearing = typeof IntersectionObserver === 'undefined' ? null : new IntersectionObserver((entries) => {
      for (const { target, isIntersecting } of entries) if (isIntersecting) this.fill(target);
    }, { rootMargin: '100% 0px' });
    this.groups.addEventListener('focusin', (event) => {
      const row = event.target.closest?.('li');
      if (row && this.outlines.has(row)) this.fill(row);
    });
    // A link to a member or an element of a row not yet made whole: the row made whole first, for the link to land on it.
    this.groups.addEventListener('click', (event) => {
      const link = event.target.closest?.('a[data-row]');
      if (!link || document.getElementById(link.hash.slice(1))) return;
      const row = [...this.groups.querySelectorAll('li[data-name]')].find((item) => item.dataset.name === link.dataset.row);
      if (row) this.fill(row);
    });
  }

  // A row made whole in its place, keeping its element (and so the keyboard, if it has it).
  fill(item) {
    const row = this.outlines.get(item);
    if (!row) return;
    this.outlines.delete(item);
    this.nearing?.unobserve(item);
    item.textContent = '';
    this.rowOf(row, item);
  }

  idOf(name) {
    return `${this.program}-row-${name.replace(/[^A-Za-z0-9_-]/g, (character) => `_${character.charCodeAt(0)}`)}`;
  }

  // record: { rows, function }: rows with `changed` (indices of changed
  // bytes) and `fresh` (new since the stop before). `announce`: whether to
  // say what changed (not when looking back).
  show(record, announce) {
    const groups = [
      ['global', 'Program-level variables'],
      ...MemoryPanel.frameGroups(record),
      ['heap', 'Heap blocks the program holds'],
      ['text', 'String literals pointed at'],
      ['freed', 'Blocks given back, still pointed at'],
    ];
    // A row that reads at this stop as it did at the stop shown before, in
    // its place (its name, value and marks, its members' and elements' too),
    // keeps its element: a Step changes the few rows that changed. A row is
    // looked for first where it was in its list, then by its place. The row
    // object itself may be the one shown before (rows that did not change are
    // shared between stops): then nothing is compared; else their readings
    // are, which the picture has already made. Rows are never written to.
    const lists = this.lists ?? new Map();
    this.lists = new Map();
    let placed = null;
    const byPlace = () => {
      placed ??= new Map([...lists.values()].flatMap(({ entries }) => entries.map((entry) => [MemoryPanel.placeOf(entry.row), entry])));
      return placed;
    };
    let made = 0;
    const entryOf = (row, at, earlier) => {
      let was = earlier[at];
      if (!was || was.taken || (was.row !== row && MemoryPanel.placeOf(was.row) !== MemoryPanel.placeOf(row))) {
        was = byPlace().get(MemoryPanel.placeOf(row));
      }
      if (was && !was.taken && (was.row === row || MemoryPanel.reading(was.row) === MemoryPanel.reading(row))) {
        was.taken = true;
        if (was.row !== row && this.outlines.has(was.item)) this.outlines.set(was.item, row);
        made += 1;
        return { row, item: was.item };
      }
      const item = made < WHOLE_ROWS ? this.rowOf(row) : this.outlineOf(row);
      made += 1;
      return { row, item };
    };
    // The rows of each group, in their order, sorted out in one pass.
    const grouped = new Map();
    for (const row of record.rows) {
      const key = row.group === 'local' ? `local ${row.frame}` : row.group;
      if (grouped.has(key)) grouped.get(key).push(row);
      else grouped.set(key, [row]);
    }
    MemoryPanel.place(this.groups, groups.flatMap(([group, title, frame, returned]) => {
      const rows = grouped.get(group === 'local' ? `local ${frame}` : group) ?? [];
      if (rows.length === 0 && !returned) return [];
      let shown = lists.get(title);
      if (!shown) {
        const heading = document.createElement('h4');
        heading.textContent = title;
        const list = document.createElement('ul');
        list.className = 'variables';
        shown = { heading, list, entries: [] };
      }
      const entries = rows.map((row, at) => entryOf(row, at, shown.entries));
      this.lists.set(title, { heading: shown.heading, list: shown.list, entries });
      const items = entries.map(({ item }) => item);
      // What the frame's last call returned, at the stop just after it did.
      if (returned) items.push(Object.assign(document.createElement('li'), { className: 'returned', textContent: returned }));
      MemoryPanel.place(shown.list, items);
      return [shown.heading, shown.list];
    }));
    // The items of rows no longer shown.
    for (const { entries } of lists.values()) {
      for (const { item, taken } of entries) {
        if (taken) continue;
        this.outlines.delete(item);
        this.nearing?.unobserve(item);
      }
    }
    if (announce) this.changes.textContent = MemoryPanel.news(record);
  }

  // Where a row is at a stop: its group, frame, box and address.
  static placeOf(row) {
    return `${row.group}\u0001${row.frame}\u0001${row.box ?? row.name}\u0001${row.address}`;
  }

  // All that a row's element shows, as one text: two rows that read the same are drawn the same.
  static reading(row) {
    let text = MemoryPanel.readings.get(row);
    if (text === undefined) {
      text = MemoryPanel.read(row);
      MemoryPanel.readings.set(row, text);
    }
    return text;
  }

  static read(row) {
    let text = `${row.group}\u0001${row.frame}\u0001${row.held}\u0001${row.type?.name}\u0001${row.address}\u0001`
      + `${Array.prototype.join.call(row.bytes ?? [])}\u0001${row.size}`;
    const add = (thing) => {
      text += `\u0001${thing.box ?? thing.name ?? thing.says}\u0001${thing.value}\u0001${thing.fresh ? 1 : 0}\u0001`
        + `${thing.changed === true ? 1 : thing.changed}\u0001${thing.changes}\u0001${thing.target}\u0001${thing.says}\u0001`
        + `${thing.gone?.number}`;
      for (const each of thing.members ?? []) add(each);
      for (const each of thing.elements ?? []) add(each);
    };
    add(row);
    return text;
  }

  static readings = new WeakMap();

  // `parent`'s children made `wanted`, in order, moving only those out of place.
  static place(parent, wanted) {
    let at = parent.firstChild;
    for (const node of wanted) {
      if (node === at) at = at.nextSibling;
      else parent.insertBefore(node, at);
    }
    while (at) {
      const next = at.nextSibling;
      at.remove();
      at = next;
    }
  }

  // What changed at a stop, in words: each value as the panel reads it (a
  // string by its text, a pointer by what it points at), the rows that are
  // new, and each block given back with the pointers it leaves dangling.
  static news(record) {
    const said = (thing, name) => {
      if (thing.target === 'null') return `${name} is now null`;
      return thing.says ? `${name} now ${thing.says}` : `${name} is now ${thing.heard ?? thing.value}`;
    };
    // A row that holds members or elements is told by those of them that changed, at any depth.
    const changes = (thing) => {
      const inner = Snapshot.isText(thing) ? []
        : [...(thing.members ?? []), ...(thing.elements ?? [])].filter((each) => each.box && each.changed);
      if (inner.length === 0) return [said(thing, Snapshot.spoken(thing.box ?? thing.name))];
      return inner.flatMap(changes);
    };
    const changed = record.rows.filter((row) => row.changed.length > 0 && !row.fresh).flatMap(changes);
    // A ghost and a literal are new to the picture only: the pointers at them say them.
    const fresh = record.rows.filter((row) => row.fresh && (row.group !== 'freed' && row.group !== 'text'))
      .map((row) => Snapshot.spoken(row.name));
    const given = (record.givenBack ?? []).map((block) => {
      const dangling = Snapshot.pointers(record.rows).filter((row) => row.gone?.number === block.number)
        .map((row) => Snapshot.spoken(row.name));
      const still = dangling.length > 0 ? `; ${MemoryPanel.listed(dangling)} still point${dangling.length > 1 ? '' : 's'} into it` : '';
      return `Heap block ${block.number} given back by ${block.by ?? 'the program'}${still}.`;
    });
    return [
      changed.length > 0 ? `Changed: ${changed.join('; ')}.` : '',
      fresh.length > 0 ? `New: ${fresh.join(', ')}.` : '',
      ...given,
    ].filter(Boolean).join(' ');
  }

  // "a", "a and b", "a, b and c".
  static listed(names) {
    return names.length > 1 ? `${names.slice(0, -1).join(', ')} and ${names.at(-1)}` : names[0];
  }

  // Each frame on the call stack, the innermost first: [group, title,
  // depth, what its last call returned ('' when nothing is said)].
  static frameGroups(record) {
    const frames = record.frames ?? [{ function: record.function, depth: 0 }];
    return frames.map((frame) => ['local', Stepper.frameTitle(frame), frame.depth, Stepper.returnedLine(frame)]);
  }

  // A row's item: its name, type, address, bytes and value, what it points
  // at; its members or elements listed inside it.
  rowOf(row, into = document.createElement('li')) {
    const item = this.itemOf(row, row.name, row.block ? row.block.size : row.size, row.changed, into);
    // A block held by the program says what it holds.
    if (row.block) item.querySelector('.type').textContent = row.held ?? 'bytes';
    if (row.group === 'freed') item.dataset.blocks = row.gone.map((gone) => `heap${gone.number}`).join(' ');
    return item;
  }

  // A row as its words alone, with what scripts read of it (its name,
  // address, bytes, size and target), made whole by fill().
  outlineOf(row) {
    const item = document.createElement('li');
    this.tag(item, row, row.block ? row.block.size : row.size);
    if (row.group === 'freed') item.dataset.blocks = row.gone.map((gone) => `heap${gone.number}`).join(' ');
    const type = row.block ? row.held ?? 'bytes' : row.type?.name ?? '';
    const points = row.target === undefined ? '' : ` ${Snapshot.spoken(row.name)} ${row.says}`;
    item.textContent = `${row.name} ${type} at ${Values.hex(row.address, 8)} value ${row.value}${row.fresh ? ' new' : ''}${points}`;
    this.outlines.set(item, row);
    this.nearing?.observe(item);
    return item;
  }

  // What an item says of its box for scripts and links: its id, name, address, bytes, size and marks.
  tag(item, thing, size) {
    const box = thing.box ?? thing.name;
    item.id = this.idOf(box);
    // A pointer's link to this box brings the keyboard here too.
    item.tabIndex = -1;
    item.dataset.name = box;
    item.dataset.address = Values.hex(thing.address, 8);
    item.dataset.bytes = Values.bytesText(thing.bytes);
    item.dataset.size = String(size);
    if (thing.fresh) item.classList.add('fresh');
    if (thing.changed === true) item.classList.add('changed');
    if (thing.target !== undefined) item.dataset.target = thing.target;
  }

  // One box's item: `label` its name as shown, `size` its bytes in all,
  // `marks` the indices of its bytes changed.
  itemOf(thing, label, size, marks, item = document.createElement('li')) {
    const box = thing.box ?? thing.name;
    this.tag(item, thing, size);
    const part = (className, ...content) => {
      const element = document.createElement('span');
      element.className = className;
      element.append(...content);
      return element;
    };
    const name = part('name', label);
    const type = part('type', thing.type?.name ?? '');
    const address = part('address', MemoryPanel.label('at '), Values.hex(thing.address, 8));
    const parts = [name, ' ', type, ' ', address];
    if (thing.bytes.length > 0) {
      const bytes = part('bytes', MemoryPanel.label(size > thing.bytes.length
        ? `first ${thing.bytes.length} of ${size} bytes ` : 'bytes '));
      [...thing.bytes].forEach((byte, index) => {
        if (index > 0) bytes.append(' ');
        const cell = document.createElement(marks.includes(index) ? 'mark' : 'span');
        cell.textContent = Values.hex(byte, 2);
        bytes.append(cell);
      });
      parts.push(' ', bytes);
    }
    parts.push(' ', part('value', MemoryPanel.label('value '), thing.value));
    item.append(...parts);
    if (thing.fresh) item.append(' ', part('badge', 'new'));
    if (thing.target !== undefined) item.append(' ', this.pointsTo({ ...thing, name: box }));
    // A string's members: its value says its text already.
    const inside = Snapshot.isText(thing) ? [] : [...(thing.members ?? []), ...(thing.elements ?? [])];
    if (inside.length > 0) {
      const list = document.createElement('ul');
      list.className = thing.members ? 'members' : 'elements';
      list.append(...inside.map((each) => {
        if (each.fold) {
          const fold = document.createElement('li');
          fold.className = 'fold';
          const [first, last] = each.fold;
          fold.textContent = `${each.says} ${last - first + 1} element${last > first ? 's' : ''} not shown`;
          return fold;
        }
        const shown = this.itemOf(each, each.name ?? `[${each.index}]`, each.size, each.changes ?? []);
        // A pointer inside a row, named by its box for those who draw it apart.
        if (each.target !== undefined) shown.dataset.member = each.box;
        return shown;
      }));
      item.append(list);
    }
    return item;
  }

  static label(text) {
    const element = document.createElement('span');
    element.className = 'label';
    element.textContent = text;
    return element;
  }

  // "→ points to a": the target's name a link to its item (an array's for
  // just past its end); said "b points to a", "next of heap block 1 points to …".
  pointsTo(row, member = false) {
    const says = document.createElement('span');
    says.className = 'points';
    const subject = Object.assign(document.createElement('span'), { textContent: `${Snapshot.spoken(row.name)} ` });
    if (!member) subject.className = 'visually-hidden';
    // Null points nowhere: its value says so, and only screen readers hear it in words.
    if (row.target === 'null') {
      says.className = 'visually-hidden';
      says.append(subject, row.says);
      return says;
    }
    const arrow = Object.assign(document.createElement('span'), { textContent: '→ ' });
    arrow.setAttribute('aria-hidden', 'true');
    says.append(arrow, subject);
    if (row.object) {
      const link = Object.assign(document.createElement('a'), { href: `#${this.idOf(row.target.replace(/\[end\]$/, ''))}`, textContent: row.object });
      // The row the target is in.
      link.dataset.row = row.target.match(/^[^.[]+/)?.[0] ?? row.target;
      says.append(`${row.relation} `, link);
    } else {
      says.append(row.says);
    }
    return says;
  }

  clear() {
    this.groups.replaceChildren();
    this.lists = null;
    this.changes.textContent = '';
    this.heading.textContent = `${this.name}'s memory at this stop`;
  }

  // A run without stops has started: what is shown is of the stepped run before it.
  markEarlier() {
    this.heading.textContent = `${this.name}'s memory at a stop of the stepped run before this one`;
    this.changes.textContent = '';
  }
}
