// A picture of what the program holds at a stop, drawn from the same rows as
// the memory panel (snapshot.js): each frame on the call stack a group of
// boxes, the innermost on top, the program-level variables a group of their
// own, each heap block a row of element cells, and each pointer an arrow from
// its box to what it points at, a pointer held in a structure from its
// member's box. Arrows run in a gutter to the right of the boxes and reach a
// cell through the gap above its row, so that none crosses a box on its way.
// What changed since the stop before is marked, new boxes too. For screen
// readers the picture is one image whose text says each pointer's relation;
// the panel is its text form, and a click on a box takes the keyboard to the
// box's row there (a member's box to its structure's). Save picture
// downloads it as a standalone SVG file.

import { MemoryPanel } from './memory-panel.js';
import { Snapshot } from './snapshot.js';

const SVG_NS = 'http://www.w3.org/2000/svg';

// Measures in px. Text is monospaced and its width reckoned from its
// characters, so that a stop makes the same picture on any machine.
const PICTURE = {
  font: 13, char: 8, line: 17, pad: 8, gap: 6, inset: 8, lane: 10, track: 6, head: 6,
  widest: 560, narrowest: 240, mostLines: 4,
};

// The light scheme's colours, set on each part; style.css has the dark ones.
const PICTURE_COLOURS = {
  background: { fill: '#ffffff' },
  group: { fill: '#f3f6f9', stroke: '#8c96a0' },
  box: { fill: '#ffffff', stroke: '#5c6670' },
  changed: { fill: '#fff1a8', stroke: '#8a6d00' },
  fresh: { fill: '#e3eefb', stroke: '#2d5c9a' },
  ghost: { fill: '#fdecee', stroke: '#b00020' },
  outside: { fill: '#fff8db', stroke: '#8a6d00' },
  text: { fill: '#1b1b1b' },
  muted: { fill: '#4f5963' },
  arrow: { stroke: '#c0392b', fill: 'none' },
  head: { fill: '#c0392b' },
};

// Text cut into lines of at most `most` characters, at a space or after a
// comma where one is near the end; at most PICTURE.mostLines lines.
function wrapped(text, most) {
  const lines = [];
  let rest = String(text);
  while (rest.length > most && lines.length < PICTURE.mostLines) {
    let cut = Math.max(rest.lastIndexOf(' ', most), rest.lastIndexOf(',', most - 1) + 1);
    if (cut < most * 0.6) cut = most;
    lines.push(rest.slice(0, cut).trimEnd());
    rest = rest.slice(cut).trimStart();
  }
  if (lines.length === PICTURE.mostLines && rest) lines[lines.length - 1] = `${lines.at(-1).slice(0, most - 1)}…`;
  else if (rest || lines.length === 0) lines.push(rest);
  return lines;
}

const shortened = (text, most) => (text.length > most ? `${text.slice(0, Math.max(most - 1, 0))}…` : text);

// An SVG element with its attributes; `part` names its colours and class.
function shape(tag, attributes = {}, part) {
  const element = document.createElementNS(SVG_NS, tag);
  if (part) {
    element.setAttribute('class', `mp-${part}`);
    for (const [name, value] of Object.entries(PICTURE_COLOURS[part] ?? {})) element.setAttribute(name, value);
  }
  for (const [name, value] of Object.entries(attributes)) element.setAttribute(name, String(value));
  return element;
}

function words(x, y, text, part = 'text', attributes = {}) {
  const element = shape('text', { x, y, ...attributes }, part);
  element.textContent = text;
  return element;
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
    // A click on a box brings the keyboard to its row in the panel.
    this.element.addEventListener('click', (event) => {
      // A member's box has no row of its own: its structure's is brought instead.
      const box = event.target.closest?.('[data-box]');
      const holder = box?.parentElement.closest('[data-box]');
      const row = [box, holder].filter(Boolean).map((each) => document.getElementById(this.idOf(each.dataset.box))).find(Boolean);
      if (row) {
        row.focus();
        row.scrollIntoView({ block: 'nearest' });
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
    const drawn = MemoryPicture.draw(this.record, { width: this.drawnWidth, program: this.name });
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
  // words, those held in a structure too.
  static description(record, program) {
    const pointers = Snapshot.pointers(record.rows).map((row) => {
      const name = Snapshot.spoken(row.name);
      if (row.target === 'null') return `${name} is null`;
      if (row.target === 'freed') return `${name} ${row.says} (dangling)`;
      return `${name} ${row.says}`;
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

// One picture drawn, top to bottom: the stop, the frames, the program-level
// variables, the heap, an address outside everything; then the arrows.
class PictureDrawing {
  constructor(record, width) {
    const { pad, inset, char } = PICTURE;
    this.record = record;
    // Each pointer's arrow, a structure's member's too: { name, target, gone }.
    this.pointers = Snapshot.pointers(record.rows).filter((pointer) => pointer.target !== 'null');
    this.laneSpace = Math.max(4, Math.min(PICTURE.lane, Math.floor((width * 0.3) / Math.max(this.pointers.length, 1))));
    this.groupWidth = width - 2 * pad - (10 + this.pointers.length * this.laneSpace);
    this.boxWidth = this.groupWidth - 2 * inset;
    this.most = (room) => Math.max(4, Math.floor(room / char));
    // Where each box is, by its data-box: { x, y, width, height, ends ('side' or 'top'), channel }.
    this.places = new Map();
    // Where each pointer's arrow starts, by its name: a dot in its box.
    this.starts = new Map();
    this.svg = shape('svg', {
      width, role: 'img', 'data-memory-picture': '', class: 'memory-picture-drawing',
      'font-family': 'DejaVu Sans Mono, Menlo, Consolas, monospace', 'font-size': PICTURE.font,
    });
    const background = shape('rect', { x: 0, y: 0, width }, 'background');
    this.drawn = shape('g');
    this.arrows = shape('g');
    this.svg.append(background, this.drawn, this.arrows);
    this.y = pad;
    this.drawn.append(words(pad, this.y + PICTURE.line - 4, `Stop ${record.number}, line ${record.line}`, 'muted'));
    this.y += PICTURE.line + PICTURE.gap;

    for (const [kind, title, depth] of MemoryPanel.frameGroups(record)) {
      if (kind !== 'local') continue;
      const frame = (record.frames ?? []).find((each) => each.depth === depth);
      this.group(title, { 'data-frame': frame?.name ?? record.function ?? '', 'data-depth': depth }, (element) => {
        const rows = record.rows.filter((row) => row.group === 'local' && row.frame === depth);
        for (const row of rows) element.append(this.variable(row));
        if (rows.length === 0) this.say(element, 'no variables yet');
      });
    }
    const globals = record.rows.filter((row) => row.group === 'global');
    if (globals.length > 0) {
      this.group('Program-level variables', { 'data-group': 'global' }, (element) => {
        for (const row of globals) element.append(this.variable(row));
      });
    }
    const blocks = record.rows.filter((row) => row.block);
    const gone = new Map(this.pointers.filter((row) => row.gone).map((row) => [row.gone.address, row.gone]));
    const ghosts = [...gone.values()];
    if (blocks.length > 0 || ghosts.length > 0) {
      this.group('Heap blocks the program holds', { 'data-group': 'heap' }, (element) => {
        for (const block of blocks) element.append(this.block(block));
        const ghostRow = record.rows.find((row) => row.group === 'freed');
        for (const { number, size, by, address } of ghosts) {
          const ghost = this.note(`heap block ${number}, ${size} bytes, given back by ${by ?? 'the program'}: dangling`,
            { 'data-box': 'freed', 'data-block': `heap${number}` }, `freed@${address}`, 'ghost', '5 3');
          if (ghostRow) PictureDrawing.mark(ghost, ghostRow, ghost.querySelector('rect'));
          element.append(ghost);
        }
      });
    }
    if (this.pointers.some((row) => row.target === 'unknown')) {
      this.drawn.append(this.note('outside the program\'s variables and heap blocks', { 'data-box': 'unknown' },
        'unknown', 'outside', '2 3', pad, this.groupWidth));
    }
    this.route();

    const height = Math.ceil(this.y + pad - PICTURE.gap);
    this.svg.setAttribute('height', height);
    this.svg.setAttribute('viewBox', `0 0 ${width} ${height}`);
    background.setAttribute('height', height);
  }

  // How many arrows end on the box named `name`.
  into(name) {
    return this.pointers.filter((row) => row.target === name).length;
  }

  // A group of boxes under its title; `data` names it for scripts
  // (data-frame and data-depth, or data-group); fill(element) draws its boxes.
  group(title, data, fill) {
    const { pad, inset, line, gap } = PICTURE;
    const element = shape('g', data);
    const frame = shape('rect', { x: pad, y: this.y, width: this.groupWidth, rx: 4 }, 'group');
    element.append(frame, words(pad + inset, this.y + line - 2, shortened(title, this.most(this.groupWidth - 2 * inset)),
      'muted', { 'font-weight': 'bold' }));
    const top = this.y;
    this.y += line + 4;
    fill(element);
    this.y += inset - gap + 2;
    frame.setAttribute('height', this.y - top);
    this.drawn.append(element);
    this.y += gap + 2;
  }

  say(element, text) {
    const { pad, inset, line } = PICTURE;
    element.append(words(pad + inset, this.y + line - 4, text, 'muted', { 'font-style': 'italic' }));
    this.y += PICTURE.line;
  }

  // Marks a box changed or new since the stop before, as its row is marked in the panel.
  static mark(element, row, rect) {
    if (!row.fresh && !(row.changed === true || row.changed?.length > 0)) return;
    const part = row.fresh ? 'fresh' : 'changed';
    element.dataset.changed = row.fresh ? 'new' : 'changed';
    rect.setAttribute('class', `mp-box mp-${part}`);
    for (const [name, value] of Object.entries(PICTURE_COLOURS[part])) rect.setAttribute(name, value);
    rect.setAttribute('stroke-width', '2');
  }

  // A variable's box: its name and type, its value (a pointer's target, a
  // string's text), a structure's members each in a box inside it; the mark
  // of a change. The value goes beside the name when it is short enough.
  variable(row) {
    const { pad, inset, line, char, gap } = PICTURE;
    const x = pad + inset;
    const top = this.y;
    const width = this.boxWidth;
    const group = shape('g', { 'data-box': row.name });
    const rect = shape('rect', { x, y: top, width, rx: 3 }, 'box');
    group.append(rect);
    let at = top + line - 2;
    const label = row.fresh ? 'new' : row.changed?.length > 0 ? 'changed' : '';
    const pointer = row.target !== undefined;
    let value = row.value;
    const elsewhere = { null: 'null', freed: '→ given back (dangling)', unknown: '→ outside' };
    if (pointer) {
      value = elsewhere[row.target] ?? `→ ${row.target}`;
    } else if (row.members) {
      // A string reads as its text alone; another structure as its members.
      value = /^"/.test(row.value) ? row.value.slice(0, row.value.lastIndexOf('" {') + 1) : '';
    }
    const right = x + width - (pointer ? 18 : 6);
    const room = this.most(width - 12 - (pointer ? 12 : 0));
    const name = shortened(row.name, room - (label ? label.length + 1 : 0));
    const marked = label ? label.length + 2 : 0;
    const inline = value !== '' && name.length + 2 + value.length + marked <= room;
    const used = name.length + 1 + marked + (inline ? value.length + 2 : 0);
    group.append(words(x + 6, at, name, 'text', { 'font-weight': 'bold' }));
    const type = row.type?.name ?? '';
    if (type && room - used > 3) {
      group.append(words(x + 6 + (name.length + 1) * char, at, shortened(type, room - used), 'muted'));
    }
    if (inline) group.append(words(right, at, value, 'text', { 'text-anchor': 'end' }));
    if (label) {
      group.append(words(right - (inline ? (value.length + 2) * char : 0), at, label, 'muted',
        { 'text-anchor': 'end', 'font-style': 'italic' }));
    }
    for (const text of value === '' || inline ? [] : wrapped(value, room)) {
      at += line;
      group.append(words(x + 6, at, text));
    }
    if (pointer && row.target !== 'null') {
      this.starts.set(row.name, { x: x + width - 10, y: at - 4 });
      group.append(shape('circle', { cx: x + width - 10, cy: at - 4, r: 3 }, 'head'));
    }
    for (const member of value === '' ? row.members ?? [] : []) {
      // A member that points says where, as a pointer's box does, and its arrow starts in its box.
      const held = member.target !== undefined;
      const said = held ? elsewhere[member.target] ?? `→ ${member.target}` : member.value;
      const lines = wrapped(`${member.name}: ${said}`, this.most(width - (held ? 36 : 24)));
      const height = lines.length * line + 4;
      const name = `${row.name}.${member.name}`;
      const box = shape('g', { 'data-box': name });
      const memberRect = shape('rect', { x: x + 6, y: at + 6, width: width - 12, height, rx: 2 }, 'group');
      box.append(memberRect);
      PictureDrawing.mark(box, member, memberRect);
      for (const text of lines) {
        at += line;
        box.append(words(x + 12, at + 4, text));
      }
      if (held && member.target !== 'null') {
        this.starts.set(name, { x: x + width - 16, y: at });
        box.append(shape('circle', { cx: x + width - 16, cy: at, r: 3 }, 'head'));
      }
      group.append(box);
      at += 4;
    }
    const height = at - top + 8;
    rect.setAttribute('height', height);
    PictureDrawing.mark(group, row, rect);
    this.places.set(row.name, { x, y: top, width, height, ends: 'side' });
    this.y += height + gap;
    return group;
  }

  // A heap block: its name, type, size and the call that handed it out; its
  // elements as cells in rows that fit it, those not shown between them one
  // "…" cell each; above the block and each row of cells, room for the
  // arrows that come down into them.
  block(block) {
    const { pad, inset, line, char, gap, track } = PICTURE;
    const x = pad + inset;
    const width = this.boxWidth;
    this.y += this.into(block.name) * track;
    const top = this.y;
    const box = shape('g', { 'data-box': block.name });
    const rect = shape('rect', { x, y: top, width, rx: 3 }, 'box');
    box.append(rect);
    let at = top + line - 2;
    box.append(words(x + 6, at, shortened(`${block.name} ${block.type?.name ?? ''}`, this.most(width - 12)), 'text',
      { 'font-weight': 'bold' }));
    at += line;
    const handed = `${block.block.size} bytes from ${block.block.by}`;
    box.append(words(x + 6, at, shortened(handed, this.most(width - 12)), 'muted'));
    const elements = (block.elements ?? []).filter((each) => each.box).map((each) => ({ ...each, name: each.box }));
    // A block read as text (or as nothing known): its value, unless that only says its size again.
    if (elements.length === 0 && block.value !== handed) {
      for (const text of wrapped(block.value, this.most(width - 12))) {
        at += line;
        box.append(words(x + 6, at, text));
      }
    }
    const cells = [];
    let next = 0;
    const skipped = (last) => ({ name: `${block.name}[${next}…${last}]`, label: `[${next}…${last}]`, value: '…' });
    for (const element of elements) {
      const index = Number(element.name.slice(block.name.length + 1, -1));
      if (index > next) cells.push(skipped(index - 1));
      cells.push({ name: element.name, label: `[${index}]`, value: String(element.value), row: element });
      next = index + 1;
    }
    const count = block.type?.count ?? 0;
    if (elements.length > 0 && next < count) cells.push(skipped(count - 1));

    const cellHeight = 2 * line + 4;
    let row = [];
    const endRow = () => {
      // The arrows into this row's cells come along a channel of their own above it.
      const channel = { top: at + 8, arriving: row.reduce((sum, cell) => sum + this.into(cell.name), 0), used: 0 };
      let cellX = x + 6;
      for (const cell of row) {
        Object.assign(cell, { x: cellX, top: channel.top + channel.arriving * track, channel });
        cellX += cell.width + 4;
      }
      at = channel.top + channel.arriving * track + cellHeight;
      row = [];
    };
    let rowWidth = 0;
    for (const cell of cells) {
      cell.width = Math.min(Math.max(40, Math.max(cell.label.length, cell.value.length) * char + 12), width - 12);
      if (row.length > 0 && rowWidth + cell.width > width - 12) {
        endRow();
        rowWidth = 0;
      }
      row.push(cell);
      rowWidth += cell.width + 4;
    }
    if (row.length > 0) endRow();
    for (const cell of cells) {
      const element = shape('g', { 'data-box': cell.name });
      const cellRect = shape('rect', { x: cell.x, y: cell.top, width: cell.width, height: cellHeight }, 'box');
      element.append(cellRect, words(cell.x + 5, cell.top + line - 3, cell.label, 'muted'),
        words(cell.x + 5, cell.top + 2 * line - 3, shortened(cell.value, this.most(cell.width - 10))));
      if (cell.row) PictureDrawing.mark(element, cell.row, cellRect);
      this.places.set(cell.name,
        { x: cell.x, y: cell.top, width: cell.width, height: cellHeight, ends: 'top', channel: cell.channel });
      box.append(element);
    }
    const height = at - top + 8;
    rect.setAttribute('height', height);
    PictureDrawing.mark(box, block, rect);
    this.places.set(block.name, { x, y: top, width, height, ends: 'top' });
    this.y = top + height + gap;
    return box;
  }

  // A box that only says something: a block given back (its ghost), an address outside everything.
  note(text, data, place, part, dashes, x = PICTURE.pad + PICTURE.inset, width = this.boxWidth) {
    const { line, gap } = PICTURE;
    const box = shape('g', data);
    const lines = wrapped(text, this.most(width - 12));
    const height = lines.length * line + 10;
    box.append(shape('rect', { x, y: this.y, width, height, rx: 3, 'stroke-dasharray': dashes }, part));
    lines.forEach((each, index) => box.append(words(x + 6, this.y + (index + 1) * line - 2, each)));
    this.places.set(place, { x, y: this.y, width, height, ends: 'side' });
    this.y += height + gap;
    return box;
  }

  // The arrows: out of the pointer's box to its lane in the gutter, along
  // it, and into the target: from the right into a box, from above into a
  // cell or block. The shortest on the innermost lanes, so that they nest.
  route() {
    const { pad, track, head } = PICTURE;
    const routes = this.pointers.map((row) => ({
      row,
      place: this.places.get(row.target === 'freed' ? `freed@${row.gone.address}` : row.target),
      from: this.starts.get(row.name),
    })).filter(({ place, from }) => place && from);
    const spanOf = ({ place, from }) => Math.abs(place.y - from.y);
    routes.sort((left, right) => spanOf(left) - spanOf(right));
    // How many arrows end at each box so far, to set them apart.
    const ending = new Map();
    routes.forEach(({ row, place, from }, lane) => {
      const laneX = pad + this.groupWidth + 8 + lane * this.laneSpace;
      const nth = ending.get(place) ?? 0;
      ending.set(place, nth + 1);
      const start = `M${from.x},${from.y} H${laneX}`;
      let path;
      let tip;
      if (place.ends === 'side') {
        const endY = Math.min(place.y + place.height - 4, place.y + 10 + nth * track);
        const endX = place.x + place.width - 1;
        path = `${start} V${endY} H${endX}`;
        tip = `M${endX},${endY} l${head * 1.4},${-head} v${2 * head} Z`;
      } else {
        const endX = Math.min(place.x + 12 + nth * 8, place.x + place.width - 4);
        // A cell's arrows each on a track of the channel above its row; a block's just above it.
        const channel = place.channel ? place.channel.top + track * place.channel.used++ + track / 2
          : place.y - 4 - nth * track;
        path = `${start} V${channel} H${endX} V${place.y + 1}`;
        tip = `M${endX},${place.y + 1} l${-head},${-head * 1.4} h${2 * head} Z`;
      }
      const arrow = shape('g', { 'data-from': row.name, 'data-to': row.target });
      const dashes = row.target === 'freed' ? { 'stroke-dasharray': '6 4' } : {};
      arrow.append(shape('path', { d: path, 'stroke-width': 2, ...dashes }, 'arrow'), shape('path', { d: tip }, 'head'));
      this.arrows.append(arrow);
    });
  }
}
