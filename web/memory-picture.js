// A picture of what the program holds at a stop, drawn from the same rows as
// the memory panel (snapshot.js). Each object is drawn as what it is: a
// structure a box of its members (nested to any depth), an array a row of
// cells (a 2-D array a grid), the elements not shown one "…" cell each, a
// heap block a box of the type it holds, a string literal a box of read-only
// text. Each frame on the call stack is a group of boxes, the innermost on
// top, the program-level variables a group of their own, then the heap, the
// blocks given back that something still points at (their ghosts) and the
// literals. Each pointer is an arrow from inside its box to the very box it
// points at: straight across from the frames on the left to the heap on the
// right when the picture is wide enough to set them side by side, else along
// a lane in a gutter and a track of its own just above its target, so that
// none crosses a box and no two heads meet. What changed since the stop
// before is marked, new boxes too. For screen readers the picture is one
// image whose text says each pointer's relation; the panel is its text form,
// and a click on a box takes the keyboard to the box's row there (a member's
// box to its structure's). Save picture downloads it as a standalone SVG file.

import { MemoryPanel } from './memory-panel.js';
import { Snapshot } from './snapshot.js';

const SVG_NS = 'http://www.w3.org/2000/svg';

// Measures in px. Text is monospaced and its width reckoned from its
// characters, so that a stop makes the same picture on any machine.
// sideBySide: the narrowest picture that sets frames and heap side by side;
// short: the farthest a box may be above or below a pointer's for a straight arrow.
const PICTURE = {
  font: 13, char: 8, line: 17, pad: 8, gap: 6, inset: 8, nest: 6, lane: 10, track: 6, head: 6, spread: 14,
  widest: 760, narrowest: 240, sideBySide: 460, between: 40, cell: 40, short: 60,
};

// The light scheme's colours, set on each part; style.css has the dark and
// the forced ones.
const PICTURE_COLOURS = {
  background: { fill: '#ffffff' },
  group: { fill: '#f3f6f9', stroke: '#8c96a0' },
  box: { fill: '#ffffff', stroke: '#5c6670' },
  member: { fill: '#f3f6f9', stroke: '#8c96a0' },
  literal: { fill: '#f6f8fa', stroke: '#5c6670' },
  end: { fill: 'none', stroke: '#5c6670' },
  changed: { fill: '#fff1a8', stroke: '#8a6d00' },
  fresh: { fill: '#e3eefb', stroke: '#2d5c9a' },
  ghost: { fill: '#fdecee', stroke: '#b00020' },
  outside: { fill: '#fff8db', stroke: '#8a6d00' },
  text: { fill: '#1b1b1b' },
  muted: { fill: '#4f5963' },
  arrow: { stroke: '#c0392b', fill: 'none' },
  head: { fill: '#c0392b' },
  fault: { stroke: '#6a00b0', fill: 'none' },
  'fault-head': { fill: '#6a00b0' },
};

// Text cut into lines of at most `most` characters, at a space or after a
// comma where one is near the end: all of it, nothing left out. The space a
// line is cut at ends it, so that the lines' text read together is the text.
function wrapped(text, most) {
  const lines = [];
  let rest = String(text);
  while (rest.length > most) {
    let cut = Math.max(rest.lastIndexOf(' ', most) + 1, rest.lastIndexOf(',', most - 1) + 1);
    if (cut < most * 0.6) cut = most;
    lines.push(rest.slice(0, cut));
    rest = rest.slice(cut);
  }
  if (rest || lines.length === 0) lines.push(rest);
  return lines;
}

// An SVG element with its attributes; `part` names its colours and class.
function shape(tag, attributes = {}, part) {
  const element = document.createElementNS(SVG_NS, tag);
  if (part) paint(element, part);
  for (const [name, value] of Object.entries(attributes)) element.setAttribute(name, String(value));
  return element;
}

function paint(element, part) {
  element.setAttribute('class', `mp-${part}`);
  for (const [name, value] of Object.entries(PICTURE_COLOURS[part] ?? {})) element.setAttribute(name, value);
}

function words(x, y, text, part = 'text', attributes = {}) {
  const element = shape('text', { x, y, ...attributes }, part);
  element.textContent = text;
  return element;
}

// What the model says of a row, a member or an element, whichever shape it comes in.
const boxOf = (item) => item.box ?? item.name;
const markOf = (item) => (item.fresh ? 'new' : item.changed === true || item.changed?.length > 0 ? 'changed' : null);
const ELSEWHERE = { null: 'null', freed: '→ given back (dangling)', unknown: '→ outside' };
const pointed = (item) => ELSEWHERE[item.target] ?? `→ ${item.target}`;

// Where a box is kept in a drawing: by its name, a local's with its frame's
// depth too, as each call of a recursion has variables of the same names.
const keyOf = (row) => (row.group === 'local' ? `${boxOf(row)}@${row.frame ?? 0}` : boxOf(row));

// Every pointer among the rows, at any depth: { item, box, key, row }, the
// row's own first, then its members' and elements'.
function pointersOf(rows) {
  const found = [];
  const walk = (item, box, key, row) => {
    if (item.target !== undefined) found.push({ item, box, key, row });
    for (const member of item.members ?? []) {
      const name = member.box ?? `${box}.${member.name}`;
      walk(member, name, `${key}${name.slice(box.length)}`, row);
    }
    for (const element of item.elements ?? []) {
      if (element.fold) continue;
      const name = element.box ?? `${box}[${element.index}]`;
      walk(element, name, `${key}${name.slice(box.length)}`, row);
    }
  };
  for (const row of rows) walk(row, boxOf(row), keyOf(row), row);
  return found;
}

// The address a pointer's row holds, from its bytes (little-endian), if it has them.
const heldBy = (item) => (item.bytes?.length === 4
  ? (item.bytes[0] | (item.bytes[1] << 8) | (item.bytes[2] << 16) | (item.bytes[3] << 24)) >>> 0 : null);

// The key of the box a pointer ends on: a local's in the frame it points
// into, told by the address it holds, else its own frame, else the innermost.
function targetKey(pointer, locals) {
  const { item, row } = pointer;
  if (item.target === 'freed' && item.gone) return `freed@${item.gone.address}`;
  const name = item.target.match(/^[^.[]+/)?.[0] ?? item.target;
  const candidates = locals.filter((local) => boxOf(local) === name);
  if (candidates.length === 0) return item.target;
  const held = heldBy(item);
  const chosen = candidates.find((local) => held !== null && held >= local.address && held < local.address + (local.size ?? 1))
    ?? candidates.find((local) => local.frame === row.frame) ?? candidates[0];
  return `${keyOf(chosen)}${item.target.slice(name.length)}`;
}

export class MemoryPicture {
  // Shown in the memory panel's `container`, under its heading; `idOf(name)`: the id of a row of the panel.
  constructor(container, program, name, idOf) {
    Object.assign(this, { program, name, idOf });
    this.record = null;
    this.drawn = null;  // the record the picture shows
    this.drawing = true;  // the bench turns drawing off to time the page without it
    this.element = document.createElement('div');
    this.element.className = 'memory-picture';
    this.element.id = `${program}-memory-picture`;
    this.element.hidden = true;
    this.element.memoryPicture = this;
    this.save = document.createElement('button');
    this.save.type = 'button';
    this.save.textContent = 'Save picture';
    this.save.addEventListener('click', () => this.download());
    this.svg = shape('svg');
    this.element.append(this.svg, this.save);
    container.querySelector('h3').after(this.element);
    // A click on a box brings the keyboard to its row in the panel: a
    // member's or an element's box has no row of its own, the nearest box
    // around it that has one is brought instead.
    this.element.addEventListener('click', (event) => {
      for (let box = event.target.closest?.('[data-box]'); box; box = box.parentElement.closest('[data-box]')) {
        const row = document.getElementById(this.idOf(box.dataset.box));
        if (!row) continue;
        row.focus();
        row.scrollIntoView({ block: 'nearest' });
        return;
      }
    });
    // The column's width as the browser last laid it out, not asked for at
    // each stop (that would lay the page out again then and there). Narrower
    // or wider (a phone turned, the page zoomed): drawn again to fit.
    this.columnWidth = 0;
    new ResizeObserver(([entry]) => {
      this.columnWidth = entry.contentRect.width;
      if (this.record && this.drawing && Math.abs(this.fit() - this.drawnWidth) > 16) this.show(this.record);
    }).observe(this.element);
  }

  // The width the picture may take: its column's, within PICTURE's limits.
  fit() {
    if (!this.columnWidth) this.columnWidth = this.element.clientWidth;
    return Math.max(PICTURE.narrowest, Math.min(PICTURE.widest, Math.floor(this.columnWidth || PICTURE.widest)));
  }

  show(record) {
    this.record = record;
    this.element.hidden = false;
    // Shown again as it is (the program going on from the stop it is at): nothing to draw.
    if (!this.drawing || (this.drawn === record && this.drawnWidth === this.fit())) return;
    this.drawnWidth = this.fit();
    this.drawn = record;
    const svg = MemoryPicture.draw(record, { width: this.drawnWidth, program: this.name });
    this.svg.replaceWith(svg);
    this.svg = svg;
  }

  clear() {
    this.record = null;
    this.drawn = null;
    this.element.hidden = true;
    const svg = shape('svg');
    this.svg.replaceWith(svg);
    this.svg = svg;
  }

  // The stop shown as a file: <program>-stop-<number>.svg.
  download() {
    if (!this.record) return;
    const drawing = MemoryPicture.draw(this.record, { width: this.drawnWidth, program: this.name });
    // What else the saved file carries under the drawing (the line's effect, line-effect.js).
    const drawn = this.captioned ? this.captioned(drawing, this.record) : drawing;
    const text = MemoryPicture.standalone(drawn);
    const link = document.createElement('a');
    link.href = URL.createObjectURL(new Blob([text], { type: 'image/svg+xml' }));
    link.download = `${this.program}-stop-${this.record.number}.svg`;
    document.body.append(link);
    link.click();
    link.remove();
    setTimeout(() => URL.revokeObjectURL(link.href), 0);
  }

  // A drawn picture as the text of an SVG file of its own: its description as its title.
  static standalone(svg) {
    const copy = svg.cloneNode(true);
    const title = document.createElementNS(SVG_NS, 'title');
    title.textContent = svg.getAttribute('aria-label');
    copy.prepend(title);
    for (const name of ['role', 'aria-label', 'class']) copy.removeAttribute(name);
    return `<?xml version="1.0" encoding="UTF-8"?>\n${new XMLSerializer().serializeToString(copy)}\n`;
  }

  // What the picture says to a screen reader: each pointer's relation in
  // words, those held in a structure or an array too; the fault, if the
  // program stopped at one, with the pointer that made it.
  static description(record, program) {
    const fault = record.fault;
    const pointers = pointersOf(record.rows).map(({ item, box }) => {
      const name = Snapshot.spoken(box);
      let said = `${name} ${item.target === 'null' ? 'is null' : item.says}`;
      if (item.target === 'freed') said += ' (dangling)';
      if (fault?.from === box) said += ` (the fault at line ${fault.line}: ${fault.words})`;
      return said;
    });
    const where = `${program ? `${program}'s memory` : 'Memory'} at stop ${record.number}, line ${record.line}`;
    return `${where}: ${pointers.length > 0 ? pointers.join('; ') : 'no pointers'}.`;
  }

  // The picture of `record`, `width` px wide (its height as it needs).
  static draw(record, { width = PICTURE.widest, program = '' } = {}) {
    const svg = new PictureDrawing(record, width).svg;
    svg.setAttribute('aria-label', MemoryPicture.description(record, program));
    return svg;
  }
}

// The rows of a stop as the things the picture draws, whichever shape the
// model hands them in: a heap block's elements, given as rows of their own,
// gathered into its `elements` with folds for those not shown; the ghosts of
// the blocks given back that a pointer still points into.
function gathered(record) {
  const rows = record.rows.filter((row) => !(row.element === true && !row.box));
  const elementRows = record.rows.filter((row) => row.element === true && !row.box);
  const blockRows = rows.filter((row) => row.block || (row.group === 'heap' && row.box));
  const blocks = blockRows.map((row) => {
    if (row.elements || row.members || elementRows.length === 0) return row;
    const elements = [];
    let next = 0;
    const fold = (last) => elements.push({ fold: [next, last], box: null, says: `[${next}…${last}]` });
    for (const element of elementRows.filter((each) => each.name.startsWith(`${row.name}[`))) {
      const index = Number(element.name.slice(row.name.length + 1, -1));
      if (index > next) fold(index - 1);
      elements.push({ ...element, index, box: element.name });
      next = index + 1;
    }
    const count = row.type?.count ?? 0;
    if (elements.length > 0 && next < count) fold(count - 1);
    return elements.length > 0 ? { ...row, elements } : row;
  });
  const pointers = pointersOf([...rows.filter((row) => !blockRows.includes(row)), ...blocks]);
  // A ghost for each block given back that some pointer points into; none for the others.
  const pointedInto = new Set(pointers.filter(({ item }) => item.gone).map(({ item }) => item.gone.address));
  const ghosts = new Map();
  // The model's row of ghosts (its `gone` the blocks, each marked as the row is), else the blocks the pointers name.
  for (const row of rows.filter((each) => each.group === 'freed')) {
    for (const gone of [row.gone ?? row.block ?? row].flat()) {
      if (pointedInto.has(gone.address)) ghosts.set(gone.address, { ...gone, row });
    }
  }
  for (const { item } of pointers) if (item.gone && !ghosts.has(item.gone.address)) ghosts.set(item.gone.address, item.gone);
  return {
    locals: rows.filter((row) => row.group === 'local'),
    globals: rows.filter((row) => row.group === 'global'),
    blocks,
    ghosts: [...ghosts.values()],
    literals: rows.filter((row) => row.group === 'text'),
    pointers: pointers.filter(({ item }) => item.target !== 'null'),
  };
}

// One picture drawn: the stop, then the groups of boxes (one column, or
// frames and program-level variables on the left and the heap, ghosts and
// literals on the right); then the arrows.
class PictureDrawing {
  constructor(record, width) {
    const { pad, char } = PICTURE;
    this.record = record;
    const things = gathered(record);
    this.pointers = things.pointers;
    // The key of the box each arrow ends on (a ghost's by its block's address,
    // as several may be drawn), and how many arrows end on each.
    this.arrivals = new Map();
    for (const pointer of this.pointers) {
      pointer.place = targetKey(pointer, things.locals);
      this.arrivals.set(pointer.place, (this.arrivals.get(pointer.place) ?? 0) + 1);
    }
    const sideOf = (name) => {
      if (name === 'unknown' || /^freed/.test(name) || /^text\d/.test(name) || /^heap\d/.test(name)) return 'right';
      return 'left';
    };
    this.split = width >= PICTURE.sideBySide;
    const column = (pointer) => (this.split && ['heap', 'freed', 'text'].includes(pointer.row.group) ? 'right' : 'left');
    const lanesOn = (side) => this.pointers.filter((pointer) => column(pointer) === side).length;
    const laneSpace = (count, room) => Math.max(4, Math.min(PICTURE.lane, Math.floor(room / Math.max(count, 1))));
    // The columns: where each starts and how wide, and where its gutter's lanes are.
    if (this.split) {
      const leftLanes = lanesOn('left') + this.pointers.filter((pointer) => column(pointer) === 'right'
        && sideOf(pointer.place) === 'left').length;
      const rightLanes = this.pointers.filter((pointer) => column(pointer) === 'right' && sideOf(pointer.place) === 'right').length;
      const space = laneSpace(leftLanes + rightLanes, width * 0.25);
      const between = Math.max(PICTURE.between, 16 + leftLanes * space);
      const after = 10 + rightLanes * space;
      const each = Math.floor((width - 2 * pad - between - after) / 2);
      this.columns = {
        left: { x: pad, width: each, lanes: { x: pad + each + 8, space, used: 0 } },
        right: { x: pad + each + between, width: each, lanes: { x: pad + 2 * each + between + 8, space, used: 0 } },
      };
    } else {
      const space = laneSpace(this.pointers.length, width * 0.3);
      const each = width - 2 * pad - (10 + this.pointers.length * space);
      const lanes = { x: pad + each + 8, space, used: 0 };
      this.columns = { left: { x: pad, width: each, lanes }, right: { x: pad, width: each, lanes } };
    }
    this.sideOf = (name) => (this.split ? sideOf(name) : 'left');
    this.most = (room) => Math.max(4, Math.floor(room / char));
    // Where each box is, by its key (keyOf): { x, y, width, height, side, holders, channel, cell }.
    this.places = new Map();
    // Where each pointer's arrow starts, by its box's key: a dot in its box.
    this.starts = new Map();
    this.svg = shape('svg', {
      width, role: 'img', 'data-memory-picture': '', class: 'memory-picture-drawing',
      'font-family': 'DejaVu Sans Mono, Menlo, Consolas, monospace', 'font-size': PICTURE.font,
    });
    const background = shape('rect', { x: 0, y: 0, width }, 'background');
    this.drawn = shape('g');
    this.arrows = shape('g');
    this.svg.append(background, this.drawn, this.arrows);
    const top = pad + PICTURE.line + PICTURE.gap;
    this.drawn.append(words(pad, pad + PICTURE.line - 4, `Stop ${record.number}, line ${record.line}`, 'muted'));
    this.ys = { left: top, right: top };

    for (const [kind, title, depth] of MemoryPanel.frameGroups(record)) {
      if (kind !== 'local') continue;
      const frame = (record.frames ?? []).find((each) => each.depth === depth);
      const rows = things.locals.filter((row) => row.frame === depth);
      this.group('left', title, { 'data-frame': frame?.function ?? frame?.name ?? record.function ?? '', 'data-depth': depth },
        (element, at) => {
          for (const row of rows) element.append(this.thing(row, at));
          if (rows.length === 0) this.say(element, at, 'no variables yet');
        });
    }
    if (things.globals.length > 0) {
      this.group('left', 'Program-level variables', { 'data-group': 'global' }, (element, at) => {
        for (const row of things.globals) element.append(this.thing(row, at));
      });
    }
    if (things.blocks.length > 0) {
      this.group('right', 'Heap blocks the program holds', { 'data-group': 'heap' }, (element, at) => {
        for (const block of things.blocks) element.append(this.thing(block, at));
      });
    }
    if (things.ghosts.length > 0) {
      this.group('right', 'Heap blocks given back, still pointed at', { 'data-group': 'freed' }, (element, at) => {
        for (const { number, size, by, address, row } of things.ghosts) {
          const ghost = this.note(at, `heap block ${number}, ${size} bytes, given back by ${by ?? 'the program'}: dangling`,
            { 'data-box': 'freed', 'data-block': `heap${number}` }, `freed@${address}`, 'ghost', '5 3');
          if (row) PictureDrawing.mark(ghost, row, ghost.querySelector('rect'));
          element.append(ghost);
        }
      });
    }
    if (things.literals.length > 0) {
      this.group('right', 'The program\'s text, read-only', { 'data-group': 'text' }, (element, at) => {
        for (const literal of things.literals) element.append(this.thing(literal, at, 'literal'));
      });
    }
    if (this.pointers.some(({ item }) => item.target === 'unknown')) {
      const side = this.sideOf('unknown');
      const at = { x: this.columns[side].x, width: this.columns[side].width, side, holders: [] };
      this.ys[side] += this.channel('unknown');
      this.drawn.append(this.note(at, 'outside the program\'s variables and heap blocks', { 'data-box': 'unknown' },
        'unknown', 'outside', '2 3'));
    }
    this.route();

    const height = Math.ceil(Math.max(this.ys.left, this.ys.right) + pad - PICTURE.gap);
    this.svg.setAttribute('height', height);
    this.svg.setAttribute('viewBox', `0 0 ${width} ${height}`);
    background.setAttribute('height', height);
  }

  // The room for the tracks of the arrows that end on `place`, just above it.
  channel(place) {
    return (this.arrivals.get(place) ?? 0) * PICTURE.track;
  }

  // A group of boxes under its title in its column; `data` names it for
  // scripts (data-frame and data-depth, or data-group); fill(element, at)
  // draws its boxes, `at` the room inside it.
  group(column, title, data, fill) {
    const { inset, line, gap } = PICTURE;
    const side = this.split ? column : 'left';
    const { x, width } = this.columns[side];
    const element = shape('g', data);
    const top = this.ys[side];
    const frame = shape('rect', { x, y: top, width, rx: 4 }, 'group');
    element.append(frame);
    let y = top;
    for (const text of wrapped(title, this.most(width - 2 * inset))) {
      y += line;
      element.append(words(x + inset, y - 2, text, 'muted', { 'font-weight': 'bold' }));
    }
    this.ys[side] = y + 4;
    fill(element, { x: x + inset, width: width - 2 * inset, side, holders: [] });
    this.ys[side] += inset - gap + 2;
    frame.setAttribute('height', this.ys[side] - top);
    this.drawn.append(element);
    this.ys[side] += gap + 2;
  }

  say(element, { x, side }, text) {
    element.append(words(x, this.ys[side] + PICTURE.line - 4, text, 'muted', { 'font-style': 'italic' }));
    this.ys[side] += PICTURE.line;
  }

  // Marks a box changed or new since the stop before, as its row is marked in the panel.
  static mark(element, item, rect) {
    const mark = markOf(item);
    if (!mark) return;
    element.dataset.changed = mark;
    const part = mark === 'new' ? 'fresh' : 'changed';
    rect.setAttribute('class', `mp-box mp-${part}`);
    for (const [name, value] of Object.entries(PICTURE_COLOURS[part])) rect.setAttribute(name, value);
    rect.setAttribute('stroke-width', '2');
  }

  // Lines of words set one after another, a space between, each piece on
  // the line it fits on or wrapped over lines of its own: { text, part, attributes }.
  flow(element, pieces, x, y, room) {
    const { line, char } = PICTURE;
    let used = 0;
    let lines = 1;
    for (const { text, part = 'text', attributes = {} } of pieces) {
      if (!text) continue;
      const parts = used > 0 && used + 1 + text.length <= room ? [text] : wrapped(text, room);
      parts.forEach((each, index) => {
        if (used > 0 && (index > 0 || used + 1 + each.length > room)) {
          lines += 1;
          used = 0;
        }
        element.append(words(x + (used > 0 ? (used + 1) * char : 0), y + (lines - 1) * line, each, part, attributes));
        used += (used > 0 ? 1 : 0) + each.length;
      });
    }
    return lines;
  }

  // The box of a row, a member or an element (`item`), in the room `at`
  // ({ x, width, side, holders }): its name, type, the mark of a change and
  // its value (a pointer's target, with the dot its arrow starts from); a
  // structure's members each a box inside it, an array's elements as cells;
  // a heap block's size and the call that handed it out.
  thing(item, at, part = 'box', label = null, key = keyOf(item)) {
    const { line, gap, nest } = PICTURE;
    const { x, width, side } = at;
    const box = boxOf(item);
    this.ys[side] += this.channel(key);
    const top = this.ys[side];
    const group = shape('g', { 'data-box': box });
    const held = item.held ?? item.type?.name ?? '';
    if (item.block || item.group === 'heap') group.dataset.type = held;
    const rect = shape('rect', { x, y: top, width, rx: 3 }, part);
    group.append(rect);
    const pointer = item.target !== undefined;
    const mark = markOf(item);
    const room = this.most(width - 12 - (pointer ? 14 : 0));
    const shown = item.elements?.length > 0 || (item.members?.length > 0 && !/^"/.test(item.value ?? ''));
    let value = pointer ? pointed(item) : item.value ?? '';
    if (item.block && !shown) value = item.value === `${item.block.size} bytes from ${item.block.by}` ? '' : item.value;
    if (shown) value = '';
    // A string held in a structure reads as its text alone.
    else if (item.members && /^"/.test(value)) value = value.slice(0, value.lastIndexOf('" {') + 1);
    const name = label ?? (item.group === 'text' || item.block || item.group === 'heap' ? box : item.name ?? box);
    const type = part === 'literal' ? `${held ? `${held}, ` : ''}read-only` : held;
    const pieces = [
      { text: name, attributes: { 'font-weight': 'bold' } },
      { text: type, part: 'muted' },
      { text: mark ?? '', part: 'muted', attributes: { 'font-style': 'italic' } },
    ];
    const inline = value && pieces.reduce((sum, piece) => sum + (piece.text ? piece.text.length + 1 : 0), 0) + value.length <= room;
    if (inline) pieces.push({ text: value });
    let at2 = top + line - 2;
    at2 += (this.flow(group, pieces, x + 6, at2, room) - 1) * line;
    if (value && !inline) {
      for (const text of wrapped(value, room)) {
        at2 += line;
        group.append(words(x + 6, at2, text));
      }
    }
    if (item.block) {
      for (const text of wrapped(`${item.block.size} bytes from ${item.block.by}`, room)) {
        at2 += line;
        group.append(words(x + 6, at2, text, 'muted'));
      }
    }
    if (pointer && item.target !== 'null') {
      const dot = { x: x + width - 9, y: at2 - 4, side, holders: at.holders };
      this.starts.set(key, dot);
      group.append(shape('circle', { cx: dot.x, cy: dot.y, r: 3 }, 'head'));
    }
    this.ys[side] = at2 + 6;
    const inside = { x: x + nest, width: width - 2 * nest, side, holders: [...at.holders, key] };
    if (shown && item.members?.length > 0) {
      this.ys[side] += 2;
      for (const member of item.members) {
        const named = { ...member, box: member.box ?? `${box}.${member.name}` };
        group.append(this.thing(named, inside, 'member', null, `${key}${named.box.slice(box.length)}`));
        this.ys[side] -= gap - 4;
      }
    } else if (shown) {
      this.cells(group, item, box, key, inside);
    }
    const height = this.ys[side] + nest - top - (shown ? 2 : 4);
    rect.setAttribute('height', height);
    PictureDrawing.mark(group, item, rect);
    this.places.set(key, { x, y: top, width, height, side, holders: at.holders });
    this.ys[side] = top + height + gap;
    return group;
  }

  // An array's elements in the room `at`: one-dimensional, cells in rows
  // that fit the room (an element of structure type a box of its own); an
  // array of arrays a grid, each of its rows a row of cells under its index.
  // Above each row of cells, the tracks of the arrows into them.
  cells(group, item, box, key, at) {
    const { line } = PICTURE;
    const { side } = at;
    const elements = item.elements.map((element) => {
      if (element.fold) return element;
      const name = element.box ?? `${box}[${element.index}]`;
      return { ...element, box: name, key: `${key}${name.slice(box.length)}` };
    });
    const grid = elements.some((element) => element.elements);
    if (grid) {
      for (const element of elements) {
        if (element.fold) {
          group.append(words(at.x, this.ys[side] + line - 4, `${element.says} …`, 'muted'));
          this.ys[side] += line;
          continue;
        }
        const row = shape('g', { 'data-box': element.box });
        group.append(row);
        row.append(words(at.x, this.ys[side] + line - 4, `[${element.index}]`, 'muted'));
        this.ys[side] += line - 2;
        const inner = element.elements.map((each) => {
          if (each.fold) return each;
          const name = each.box ?? `${element.box}[${each.index}]`;
          return { ...each, box: name, key: `${element.key}${name.slice(element.box.length)}` };
        });
        this.cellRows(row, inner, element.box, element.key, { ...at, holders: [...at.holders, element.key] });
        if (markOf(element)) row.dataset.changed = markOf(element);
      }
      return;
    }
    if (elements.some((element) => element.members?.length > 0)) {
      for (const element of elements) {
        if (element.fold) {
          group.append(words(at.x, this.ys[side] + line - 4, `${element.says} …`, 'muted'));
          this.ys[side] += line + 2;
        } else {
          group.append(this.thing(element, at, 'member', `[${element.index}]`, element.key));
          this.ys[side] -= PICTURE.gap - 4;
        }
      }
      return;
    }
    this.cellRows(group, elements, box, key, at);
  }

  // One-dimensional elements as cells, as many to a row as fit; the array's
  // one-past-the-end mark after its last cell when a pointer points there.
  cellRows(group, elements, box, key, at) {
    const { line, char, track, cell: narrowest } = PICTURE;
    const { side } = at;
    const end = `${key}[end]`;
    const cells = elements.map((element) => {
      const label = element.fold ? element.says : `[${element.index}]`;
      const pointer = element.target !== undefined;
      const value = element.fold ? '…' : pointer ? pointed(element) : String(element.value ?? '');
      const most = Math.max(label.length, pointer ? 2 : value.length);
      const width = Math.min(Math.max(narrowest, most * char + 12 + (pointer ? 10 : 0)), at.width);
      return { element, label, value, width, name: element.box, key: element.key, pointer };
    });
    if (this.arrivals.has(end)) {
      cells.push({ element: {}, label: 'end', value: '', width: 4 * char, name: `${box}[end]`, key: end, end: true });
    }
    let row = [];
    let rowWidth = 0;
    const endRow = () => {
      const arriving = row.reduce((sum, each) => sum + (this.arrivals.get(each.key) ?? 0), 0);
      const channel = { top: this.ys[side] + 2, used: 0 };
      const top = channel.top + arriving * track;
      let cellX = at.x;
      let tallest = 0;
      for (const each of row) {
        const room = this.most(each.width - 10);
        const lines = each.pointer ? wrapped(each.value, room) : [each.value.length > room ? `${each.value.slice(0, room - 1)}…` : each.value];
        const height = (1 + lines.length) * line + 4;
        tallest = Math.max(tallest, height);
        Object.assign(each, { x: cellX, top, lines, height, channel });
        cellX += each.width + 4;
      }
      for (const each of row) this.cell(group, each, tallest, at);
      this.ys[side] = top + tallest + 4;
      row = [];
      rowWidth = 0;
    };
    for (const each of cells) {
      if (row.length > 0 && rowWidth + each.width > at.width) endRow();
      row.push(each);
      rowWidth += each.width + 4;
    }
    if (row.length > 0) endRow();
  }

  cell(group, { element, label, lines, x, top, width, name, key, channel, end, pointer }, height, at) {
    const { line } = PICTURE;
    const box = shape('g', end ? { 'data-box': name } : element.fold ? { 'data-fold': label } : { 'data-box': name });
    const rect = shape('rect', { x, y: top, width, height }, end ? 'end' : 'box');
    if (end) rect.setAttribute('stroke-dasharray', '3 3');
    box.append(rect, words(x + 5, top + line - 3, label, 'muted'));
    lines.forEach((text, index) => box.append(words(x + 5, top + (index + 2) * line - 3, text)));
    if (!element.fold && !end) PictureDrawing.mark(box, element, rect);
    if (pointer && element.target !== 'null') {
      const dot = { x: x + width - 8, y: top + 2 * line - 7, side: at.side, holders: at.holders, cell: true };
      this.starts.set(key, dot);
      box.append(shape('circle', { cx: dot.x, cy: dot.y, r: 3 }, 'head'));
    }
    if (!element.fold) this.places.set(key, { x, y: top, width, height, side: at.side, holders: at.holders, channel, cell: true });
    group.append(box);
  }

  // A box that only says something: a block given back (its ghost), an address outside everything.
  note(at, text, data, place, part, dashes) {
    const { line, gap } = PICTURE;
    const { x, width, side } = at;
    if (place !== 'unknown') this.ys[side] += this.channel(place);
    const box = shape('g', data);
    const lines = wrapped(text, this.most(width - 12));
    const height = lines.length * line + 10;
    const y = this.ys[side];
    box.append(shape('rect', { x, y, width, height, rx: 3, 'stroke-dasharray': dashes }, part));
    lines.forEach((each, index) => box.append(words(x + 6, y + (index + 1) * line - 2, each)));
    this.places.set(place, { x, y, width, height, side, holders: [] });
    this.ys[side] += height + gap;
    return box;
  }

  // An arrow's head at `end`, pointing along the line from `from`.
  static tip(from, end) {
    const { head } = PICTURE;
    const angle = Math.atan2(end.y - from.y, end.x - from.x);
    const back = (turn) => `${end.x - head * 1.6 * Math.cos(angle + turn)},${end.y - head * 1.6 * Math.sin(angle + turn)}`;
    return `M${end.x},${end.y} L${back(0.45)} L${back(-0.45)} Z`;
  }

  // Whether the straight line from (x1, y1) to (x2, y2) stays out of every
  // box but those named in `own`.
  clear(x1, y1, x2, y2, own) {
    for (const [name, place] of this.places) {
      if (own.has(name)) continue;
      const left = place.x + 1;
      const right = place.x + place.width - 1;
      const top = place.y + 1;
      const bottom = place.y + place.height - 1;
      // Clipped to the box's band of x, the line's y range meets the box's.
      const from = Math.max(Math.min(x1, x2), left);
      const to = Math.min(Math.max(x1, x2), right);
      if (from > to) continue;
      const yAt = (x) => (x2 === x1 ? y1 : y1 + ((y2 - y1) * (x - x1)) / (x2 - x1));
      const low = x2 === x1 ? Math.min(y1, y2) : Math.min(yAt(from), yAt(to));
      const high = x2 === x1 ? Math.max(y1, y2) : Math.max(yAt(from), yAt(to));
      if (high > top && low < bottom) return false;
    }
    return true;
  }

  // The arrows. From the frames to the heap, side by side: straight across
  // the space between the columns, to a point of the target's left edge (a
  // cell's top) that no other arrow ends on. Otherwise out of the pointer's
  // box to a lane of its own in the gutter, along it, along a track of its
  // own just above the target and down into the target's top edge, each at
  // a point of its own.
  route() {
    const { track, head, spread } = PICTURE;
    const routes = this.pointers.map((pointer) => ({
      pointer, place: this.places.get(pointer.place), from: this.starts.get(pointer.key),
    })).filter(({ place, from }) => place && from);
    const spanOf = ({ place, from }) => Math.abs(place.y - from.y);
    routes.sort((left, right) => spanOf(left) - spanOf(right));
    // How many arrows end at each box so far, on its side and on its top, to set them apart.
    const sideEnds = new Map();
    const topEnds = new Map();
    const nearEnds = new Map();
    const fault = this.record.fault?.from;
    for (const { pointer, place, from } of routes) {
      const own = new Set([pointer.key, ...from.holders, pointer.place, ...place.holders]);
      let path = null;
      let tip = null;
      if (this.split && from.side === 'left' && place.side === 'right') {
        const edge = this.columns.left.x + this.columns.left.width;
        const nth = (place.cell ? topEnds : sideEnds).get(place) ?? 0;
        const end = place.cell
          ? { x: place.x + 8 + nth * spread, y: place.y }
          : { x: place.x, y: place.y + 9 + nth * spread };
        if (end.x <= place.x + place.width - 4 && end.y <= place.y + place.height - 4 && this.clear(edge, from.y, end.x, end.y, own)) {
          (place.cell ? topEnds : sideEnds).set(place, nth + 1);
          path = `M${from.x},${from.y} H${edge} L${end.x},${end.y}`;
          tip = PictureDrawing.tip({ x: edge, y: from.y }, end);
        }
      }
      // A box just above or below in the same column: one short straight line, if it crosses nothing.
      if (!path && from.side === place.side && !place.cell && !from.cell) {
        const above = place.y + place.height <= from.y;
        const gap = above ? from.y - (place.y + place.height) : place.y - from.y;
        const nth = nearEnds.get(place) ?? 0;
        // Apart from where the target's own arrow starts, if it has one.
        const away = this.starts.has(pointer.place) ? 22 : 0;
        const end = {
          x: Math.max(place.x + 8, Math.min(place.x + place.width - 8, from.x - away - nth * spread)),
          y: above ? place.y + place.height : place.y,
        };
        if (gap <= PICTURE.short && (above || place.y >= from.y) && this.clear(from.x, from.y, end.x, end.y, own)) {
          nearEnds.set(place, nth + 1);
          path = `M${from.x},${from.y} L${end.x},${end.y}`;
          tip = PictureDrawing.tip(from, end);
        }
      }
      if (!path) {
        const lanes = from.side === 'right' && place.side === 'left' ? this.columns.left.lanes : this.columns[from.side].lanes;
        const laneX = lanes.x + lanes.space * lanes.used++;
        const nth = topEnds.get(place) ?? 0;
        topEnds.set(place, nth + 1);
        const endX = place.x + Math.min(10 + nth * spread, place.width - 4);
        const channel = place.channel ?? (place.channel = { top: place.y - this.channel(pointer.place), used: 0 });
        const trackY = channel.top + track * channel.used++ + track / 2;
        path = `M${from.x},${from.y} H${laneX} V${trackY} H${endX} V${place.y + 1}`;
        tip = `M${endX},${place.y + 1} l${-head},${-head * 1.4} h${2 * head} Z`;
      }
      const arrow = shape('g', { 'data-from': pointer.box, 'data-to': pointer.item.target });
      const faulty = fault === pointer.box;
      if (faulty) arrow.dataset.fault = '';
      const dashes = pointer.item.target === 'freed' ? { 'stroke-dasharray': '6 4' } : {};
      arrow.append(shape('path', { d: path, 'stroke-width': faulty ? 3 : 2, ...dashes }, faulty ? 'fault' : 'arrow'),
        shape('path', { d: tip }, faulty ? 'fault-head' : 'head'));
      this.arrows.append(arrow);
    }
  }
}
