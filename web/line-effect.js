// What the line just run did, in one sentence under the picture, from the
// same facts as the panel's announcements: the stop before the line against
// the stop after it ("`*b = 90;` stored 90 in a, through b."). The facts
// (LineEffect.changes) are also what the exercises ask about and check.
// What a line writes to the program's terminal comes from the terminals'
// `program-output` events (terminal.js), kept on the stop whose line wrote it.

import { MemoryPanel } from './memory-panel.js';
import { Snapshot } from './snapshot.js';

// Escape sequences the terminal is sent that are no text (its own set-up).
const CONTROL = /\x1b\[[0-9;?]*[A-Za-z]/g;
// A line's text longer than this is said with its call's arguments left out.
const LONGEST_LINE = 32;

// A box among a stop's rows, a local's with its frame's depth, since each
// call of a recursion has variables of the same names.
const placeOf = (row, box) => (row.group === 'local' ? `${box}@${row.frame ?? 0}` : box);

// The box at `place` among a stop's rows, at any depth: { item, row, box },
// the last of that place. A box's name begins with its row's (heap2.next,
// grid[2][3]), so only the rows it can be in are walked: a Step costs what
// changed, not what the program holds.
function boxAt(rows, place) {
  let found = null;
  const walk = (item, box, row) => {
    if (placeOf(row, box) === place) found = { item, row, box };
    for (const each of item.members ?? []) if (each.box) walk(each, each.box, row);
    for (const each of item.elements ?? []) if (each.box) walk(each, each.box, row);
  };
  for (const row of rows) {
    const box = row.box ?? row.name;
    if (place.startsWith(box)) walk(row, box, row);
  }
  return found;
}

// A box that holds members or elements, and those of them that changed.
function changedInside(item) {
  const inner = [];
  for (const each of item.members ?? []) if (each.box && each.changed) inner.push(each);
  for (const each of item.elements ?? []) if (each.box && each.changed) inner.push(each);
  return inner;
}

// The boxes whose value changed, at their deepest: a structure or an array by
// the members or elements that changed, a string by its text.
function changedLeaves(rows) {
  const leaves = [];
  const walk = (item, box, row) => {
    const inner = Snapshot.isText(item) ? [] : changedInside(item);
    if (inner.length === 0) leaves.push({ item, row, box });
    for (const each of inner) walk(each, each.box, row);
  };
  // A block's row marks its first bytes only: its elements say the rest.
  const changed = (row) => row.changed.length > 0 || Boolean(row.members?.some((each) => each.changed))
    || Boolean(row.elements?.some((each) => each.changed));
  for (const row of rows) {
    if (!row.fresh && row.group !== 'freed' && changed(row)) walk(row, row.box ?? row.name, row);
  }
  return leaves;
}

// Every pointer among a stop's rows, at any depth, named as Snapshot.pointers
// names them, given to `visit` in their order until it answers a name.
function eachPointer(rows, visit) {
  let answer = null;
  const walk = (thing, name) => {
    if (thing.target !== undefined) answer = visit(thing, name);
    for (const each of thing.members ?? []) if (answer === null && each.box) walk(each, each.box);
    for (const each of thing.elements ?? []) if (answer === null && each.box) walk(each, each.box);
  };
  for (const row of rows) {
    if (answer !== null) break;
    walk(row, row.name);
  }
  return answer;
}

export const LineEffect = {
  // What the line run between `before` and `after` (two stops of one run, the
  // one right after the other) did: { line, text, values, pointers, made,
  // blocks, givenBack, written }. Each value { box, name, value, through };
  // each pointer { box, name, target, says, was, wasSays }; `made` the
  // variables new since `before`; `blocks` the heap blocks new; `givenBack`
  // the blocks given back, each with the pointers left dangling; `written`
  // what the line wrote to the terminal, or null where that is not known.
  changes(before, after, text = '') {
    const values = [];
    const pointers = [];
    for (const { item, row, box } of changedLeaves(after.rows)) {
      const name = Snapshot.spoken(box);
      if (item.target !== undefined) {
        const was = boxAt(before.rows, placeOf(row, box))?.item;
        if (was?.target === item.target) continue;
        pointers.push({ box, name, target: item.target, says: item.says, was: was?.target ?? null, wasSays: was?.says ?? null });
      } else {
        values.push({ box, name, value: String(item.heard ?? item.value ?? ''), through: LineEffect.through(box, before.rows, text) });
      }
    }
    const made = after.rows.filter((row) => row.fresh && (row.group === 'local' || row.group === 'global'))
      .map((row) => ({ box: row.box, name: row.name, value: String(row.heard ?? row.value ?? ''), target: row.target, says: row.says }));
    const blocks = after.rows.filter((row) => row.fresh && row.group === 'heap')
      .map((row) => ({ box: row.box, name: Snapshot.spoken(row.box), size: row.block?.size, by: row.block?.by }));
    const givenBack = (after.givenBack ?? []).map((block) => ({
      number: block.number, by: block.by,
      dangling: Snapshot.pointers(after.rows).filter((row) => row.gone?.number === block.number).map((row) => Snapshot.spoken(row.name)),
    }));
    const written = typeof before.written === 'string' ? before.written.replace(CONTROL, '') : null;
    return { line: before.line, text, values, pointers, made, blocks, givenBack, written };
  },

  // The pointer, at the stop before, through which the line stored to `box`:
  // one that pointed at it (or at what holds it) and that the line's text
  // follows (`*b`, `b->`, `b[`), unless the line names the box's own variable.
  through(box, rows, text) {
    const own = box.match(/^[A-Za-z_]\w*/)?.[0];
    const words = (name) => new RegExp(`(^|[^\\w.])${name}\\b`).test(text);
    if (own && !/^(heap|text)\d+$/.test(own) && words(own) && !new RegExp(`\\*\\s*${own}\\b`).test(text)) return null;
    return eachPointer(rows, (pointer, name) => {
      if (pointer.target === 'null' || typeof pointer.target !== 'string') return null;
      const holds = box === pointer.target || box.startsWith(`${pointer.target}[`) || box.startsWith(`${pointer.target}.`);
      if (!holds || !/^[A-Za-z_]\w*$/.test(name)) return null;
      return new RegExp(`\\*\\s*\\(?\\s*${name}\\b|\\b${name}\\s*(->|\\[)`).test(text) ? name : null;
    });
  },

  // The line's text as the sentence quotes it: a long call without its arguments.
  quoted(text) {
    const call = /^([\w:.<>~]+\()(.*)\);?$/.exec(text);
    return text.length > LONGEST_LINE && call ? `${call[1]}…)` : text;
  },

  // The sentence: "`*b = 90;` stored 90 in a, through b."
  sentence(facts) {
    const parts = [];
    const stored = facts.values.map(({ name, value, through }) => `${value} in ${name}${through ? `, through ${through}` : ''}`);
    if (stored.length > 0) parts.push(`stored ${MemoryPanel.listed(stored)}`);
    for (const block of facts.blocks) parts.push(`got ${block.name}${block.by ? ` from ${block.by}` : ''}`);
    for (const pointer of facts.pointers) {
      const now = pointer.target === 'null' ? `made ${pointer.name} null` : `made ${pointer.name} ${LineEffect.aim(pointer.says)}`;
      const was = pointer.was === null ? '' : pointer.was === 'null' ? '; it was null' : `; it ${LineEffect.past(pointer.wasSays)}`;
      parts.push(`${now}${was}`);
    }
    for (const variable of facts.made) {
      const holds = variable.target === undefined ? `holding ${variable.value}`
        : variable.target === 'null' ? 'null'
          : LineEffect.aim(variable.says).replace(/^point /, 'pointing ').replace(/^refer /, 'referring ');
      parts.push(`made ${variable.name}, ${holds}`);
    }
    for (const block of facts.givenBack) {
      const still = block.dangling.length > 0
        ? `; ${MemoryPanel.listed(block.dangling)} still point${block.dangling.length > 1 ? '' : 's'} into it` : '';
      parts.push(`gave heap block ${block.number} back${still}`);
    }
    const wrote = facts.written ? (/\n/.test(facts.written) ? 'wrote a line' : `wrote "${facts.written}"`) : '';
    const line = `\`${LineEffect.quoted(facts.text)}\``;
    if (parts.length === 0) return wrote ? `${line} ${wrote}; no variable changed.` : `${line} changed nothing the picture shows.`;
    if (wrote) parts.unshift(wrote);
    return `${line} ${parts.join('; ')}.`;
  },

  // "points to a" as "point to a", after "made b".
  aim(says) {
    return (says ?? '').replace(/^points/, 'point').replace(/^refers/, 'refer');
  },

  // "points to a" as "pointed to a", for what a pointer did before the line.
  past(says) {
    return (says ?? '').replace(/^points/, 'pointed').replace(/^refers/, 'referred').replace(/^is /, 'was ');
  },
};

// The sentence on the page, under the picture: for each stop shown right
// after the stop before it in its run, what that stop's line did.
export class LineEffectView {
  // stepper: the program's (stepper.js); section: the program's part of the
  // page, whose terminals tell what the program writes.
  constructor({ stepper, section, textOf }) {
    Object.assign(this, { stepper, textOf });
    this.element = document.createElement('p');
    this.element.className = 'line-effect';
    this.element.dataset.effect = '';
    this.element.hidden = true;
    stepper.picture.element.after(this.element);
    // What the program writes belongs to the stop whose line is running.
    section.addEventListener('program-output', ({ detail }) => {
      const running = stepper.last;
      if (running && stepper.mode !== 'free') running.written = (running.written ?? '') + detail.text;
    });
    stepper.viewers.push((record) => this.show(record));
    // The saved picture carries the sentence under the drawing.
    stepper.picture.captioned = (svg, record) => {
      const said = this.sentenceFor(record);
      return said ? LineEffectView.captioned(svg, said) : svg;
    };
  }

  // The sentence for a stop, or '' where no stop of the run comes right before it.
  sentenceFor(record) {
    const before = record && this.stepper.records?.[record.number - 2];
    if (!before || before.number !== record.number - 1 || this.stepper.records[record.number - 1] !== record) return '';
    return LineEffect.sentence(LineEffect.changes(before, record, this.textOf(before.line)));
  }

  show(record) {
    const said = this.stepper.earlier ? '' : this.sentenceFor(record);
    this.element.textContent = said;
    this.element.hidden = !said;
  }

  // A drawn picture with `text` under the drawing, wrapped to its width.
  static captioned(svg, text) {
    const NS = 'http://www.w3.org/2000/svg';
    const width = Number(svg.getAttribute('width'));
    const height = Number(svg.getAttribute('height'));
    const line = 17;
    const most = Math.max(8, Math.floor((width - 16) / 8));
    const lines = [];
    let rest = text;
    while (rest.length > most) {
      const cut = rest.lastIndexOf(' ', most) > most / 2 ? rest.lastIndexOf(' ', most) + 1 : most;
      lines.push(rest.slice(0, cut));
      rest = rest.slice(cut);
    }
    lines.push(rest);
    const grown = height + lines.length * line + 8;
    const caption = document.createElementNS(NS, 'g');
    caption.dataset.effect = '';
    lines.forEach((each, index) => {
      const words = document.createElementNS(NS, 'text');
      Object.entries({ x: 8, y: height + (index + 1) * line - 2, fill: '#1b1b1b', class: 'mp-text' })
        .forEach(([name, value]) => words.setAttribute(name, String(value)));
      words.textContent = each;
      caption.append(words);
    });
    svg.setAttribute('height', String(grown));
    svg.setAttribute('viewBox', `0 0 ${width} ${grown}`);
    svg.querySelector('rect')?.setAttribute('height', String(grown));
    svg.append(caption);
    return svg;
  }
}
