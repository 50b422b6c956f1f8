// What the program holds at a stop, as rows read from its memory there
// (snapshot.js): each variable with its type, address, bytes (lowest address
// first) and value, each heap block and the elements shown of it. A pointer
// says what it points at and links to that row. Bytes changed since the stop
// before are marked, rows new since then too, and both are said to screen
// readers once, when the program stops there.
'use strict';

class MemoryPanel {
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
    ];
    this.groups.replaceChildren(...groups.flatMap(([group, title, frame]) => {
      const rows = record.rows.filter((row) => row.group === group && (frame === undefined || row.frame === frame));
      if (rows.length === 0) return [];
      const heading = document.createElement('h4');
      heading.textContent = title;
      const list = document.createElement('ul');
      list.className = 'variables';
      list.append(...rows.map((row) => this.rowOf(row)));
      return [heading, list];
    }));
    if (announce) this.changes.textContent = MemoryPanel.news(record);
  }

  // What changed at a stop, in words: each value as the panel reads it (a
  // string by its text, a pointer by what it points at), the rows that are
  // new, and each block given back with the pointers it leaves dangling.
  static news(record) {
    const changed = record.rows.filter((row) => row.changed.length > 0 && !row.fresh).map((row) => {
      const name = Snapshot.spoken(row.name);
      if (row.target === 'null') return `${name} is now null`;
      return row.says ? `${name} now ${row.says}` : `${name} is now ${row.heard ?? row.value}`;
    });
    const fresh = record.rows.filter((row) => row.fresh).map((row) => Snapshot.spoken(row.name));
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

  // Each frame on the call stack, the innermost first: [group, title, depth].
  static frameGroups(record) {
    const frames = record.frames ?? [{ function: record.function, depth: 0 }];
    return frames.map((frame) => ['local', Stepper.frameTitle(frame), frame.depth]);
  }

  rowOf(row) {
    const item = document.createElement('li');
    item.id = this.idOf(row.name);
    // A pointer's link to this row brings the keyboard here too.
    item.tabIndex = -1;
    item.dataset.name = row.name;
    item.dataset.address = Values.hex(row.address, 8);
    item.dataset.bytes = Values.bytesText(row.bytes);
    item.dataset.size = String(row.block ? row.block.size : row.size);
    if (row.fresh) item.classList.add('fresh');
    const part = (className, ...content) => {
      const element = document.createElement('span');
      element.className = className;
      element.append(...content);
      return element;
    };
    const label = (text) => part('label', text);
    const name = part('name', row.name);
    const type = part('type', row.type?.name ?? (row.block ? 'bytes' : ''));
    const address = part('address', label('at '), Values.hex(row.address, 8));
    const bytes = part('bytes', label(row.block && row.block.size > row.bytes.length
      ? `first ${row.bytes.length} of ${row.block.size} bytes ` : 'bytes '));
    [...row.bytes].forEach((byte, index) => {
      if (index > 0) bytes.append(' ');
      const cell = document.createElement(row.changed.includes(index) ? 'mark' : 'span');
      cell.textContent = Values.hex(byte, 2);
      bytes.append(cell);
    });
    const value = part('value', label('value '), row.value);
    item.append(name, ' ', type, ' ', address, ' ', bytes, ' ', value);
    if (row.fresh) item.append(' ', part('badge', 'new'));
    if (row.target !== undefined) {
      item.dataset.target = row.target;
      item.append(' ', this.pointsTo(row));
    }
    // Each pointer among a structure's members says where it points too, its
    // name and target on its own part, as a pointer's row has them.
    for (const member of Snapshot.memberPointers(row)) {
      const says = this.pointsTo(member, true);
      Object.assign(says.dataset, { member: member.name, target: member.target });
      item.append(' ', says);
    }
    return item;
  }

  // "→ points to a": the target's name a link to its row; said "b points to a".
  // A member's says whose it is to the eye too: "→ array.elements_ points to …".
  pointsTo(row, member = false) {
    const says = document.createElement('span');
    says.className = 'points';
    const subject = Object.assign(document.createElement('span'), { textContent: `${row.name} ` });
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
      const link = Object.assign(document.createElement('a'), { href: `#${this.idOf(row.target)}`, textContent: row.object });
      says.append(`${row.relation} `, link);
    } else {
      says.append(row.says);
    }
    return says;
  }

  clear() {
    this.groups.replaceChildren();
    this.changes.textContent = '';
    this.heading.textContent = `${this.name}'s memory at this stop`;
  }

  // A run without stops has started: what is shown is of the stepped run before it.
  markEarlier() {
    this.heading.textContent = `${this.name}'s memory at a stop of the stepped run before this one`;
    this.changes.textContent = '';
  }
}
