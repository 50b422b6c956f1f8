// A picture of what the program holds at a stop, drawn from the same rows as
// the memory panel (snapshot.js): each frame on the call stack a group of
// boxes, the innermost on top, the program-level variables a group of their
// own, each heap block a row of element cells, and each pointer an arrow from
// its box to what it points at. Arrows run in a gutter to the right of the
// boxes and reach a cell through the gap above its row, so that none crosses
// a box on its way. What changed since the stop before is marked, new boxes
// too. For screen readers the picture is one image whose text says each
// pointer's relation; the panel is its text form, and a click on a box takes
// the keyboard to the box's row there. Save picture downloads it as a
// standalone SVG file.
'use strict';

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

class MemoryPicture {
  // Shown in the memory panel's `container`, under its heading; `idOf(name)`: the id of a row of the panel.
  constructor(container, program, name, idOf) {
    Object.assign(this, { program, name, idOf });
    this.record = null;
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
      const box = event.target.closest?.('[data-box]');
      const row = box && document.getElementById(this.idOf(box.dataset.box));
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
    if (!this.drawing) return;
    this.drawnWidth = this.fit();
    const svg = MemoryPicture.draw(record, { width: this.drawnWidth, program: this.name });
    this.svg.replaceWith(svg);
    this.svg = svg;
  }

  clear() {
    this.record = null;
    this.element.hidden = true;
    const svg = shape('svg');
    this.svg.replaceWith(svg);
    this.svg = svg;
  }

  // The stop shown as a file: <program>-stop-<number>.svg.
  download() {
    if (!this.record) return;
    const text = MemoryPicture.standalone(MemoryPicture.draw(this.record, { width: this.drawnWidth, program: this.name }));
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

  // What the picture says to a screen reader: each pointer's relation in words.
  static description(record, program) {
    const pointers = record.rows.filter((row) => row.target !== undefined).map((row) => {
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
    const { pad, gap, inset, line, char, track } = PICTURE;
    const pointers = record.rows.filter((row) => row.target !== undefined && row.target !== 'null');
    const laneSpace = Math.max(4, Math.min(PICTURE.lane, Math.floor((width * 0.3) / Math.max(pointers.length, 1))));
    const gutter = 10 + pointers.length * laneSpace;
    const groupWidth = width - 2 * pad - gutter;
    const boxWidth = groupWidth - 2 * inset;
    const most = (room) => Math.max(4, Math.floor(room / char));
    const svg = shape('svg', {
      width, viewBox: `0 0 ${width} 0`, role: 'img', 'data-memory-picture': '',
      'font-family': 'DejaVu Sans Mono, Menlo, Consolas, monospace', 'font-size': PICTURE.font,
    });
    svg.setAttribute('class', 'memory-picture-drawing');
    const background = shape('rect', { x: 0, y: 0, width, height: 0 }, 'background');
    const drawn = shape('g');
    const arrows = shape('g');
    svg.append(background, drawn, arrows);
    // Where each box is, by its data-box: { x, y, width, height, cell }.
    const places = new Map();
    // How many arrows end at each box so far, to set them apart.
    const ending = new Map();
    // Where each pointer's arrow starts: a dot in its box.
    const starts = new Map();
    const into = (name) => pointers.filter((row) => row.target === name).length;
    let y = pad;

    drawn.append(words(pad, y + line - 4, `Stop ${record.number}, line ${record.line}`, 'muted'));
    y += line + gap;

    // A box for a row: its name and type, its value, a structure's members inside it.
    const mark = (element, row, rect) => {
      if (!row.fresh && !(row.changed?.length > 0)) return;
      element.dataset.changed = row.fresh ? 'new' : 'changed';
      const colours = PICTURE_COLOURS[row.fresh ? 'fresh' : 'changed'];
      rect.setAttribute('class', `mp-box mp-${row.fresh ? 'fresh' : 'changed'}`);
      for (const [name, value] of Object.entries(colours)) rect.setAttribute(name, value);
      rect.setAttribute('stroke-width', '2');
    };
    const variableBox = (row, x, top, boxOf) => {
      const group = shape('g', { 'data-box': row.name });
      const rect = shape('rect', { x, y: top, width: boxOf, height: 0, rx: 3 }, 'box');
      group.append(rect);
      let at = top + line - 2;
      const label = row.fresh ? 'new' : row.changed?.length > 0 ? 'changed' : '';
      const pointer = row.target !== undefined;
      let value = row.value;
      if (pointer) {
        value = { null: 'null', freed: '→ given back (dangling)', unknown: '→ outside' }[row.target] ?? `→ ${row.target}`;
      } else if (row.members) {
        // A string reads as its text alone; another structure as its members.
        value = /^"/.test(row.value) ? row.value.slice(0, row.value.lastIndexOf('" {') + 1) : '';
      }
      // The first line: the name and type, then on the right the mark of a
      // change and the value, when it is short enough to go there too.
      const right = x + boxOf - (pointer ? 18 : 6);
      const room = most(boxOf - 12 - (pointer ? 12 : 0));
      const name = shortened(row.name, room - (label ? label.length + 1 : 0));
      const marked = label ? label.length + 2 : 0;
      const inline = value !== '' && name.length + 2 + value.length + marked <= room;
      const used = name.length + 1 + marked + (inline ? value.length + 2 : 0);
      group.append(words(x + 6, at, name, 'text', { 'font-weight': 'bold' }));
      const type = row.type?.name ?? '';
      if (type && room - used > 3) group.append(words(x + 6 + (name.length + 1) * char, at, shortened(type, room - used), 'muted'));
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
        starts.set(row, { x: x + boxOf - 10, y: at - 4 });
        group.append(shape('circle', { cx: x + boxOf - 10, cy: at - 4, r: 3 }, 'head'));
      }
      // A structure's members, each a box of its own inside it.
      for (const member of value === '' ? row.members ?? [] : []) {
        // A member that points at a row says the row, not its address.
        const lines = wrapped(`${member.name}: ${member.value.replace(/^[0-9A-F]{8} \(([^)]+)\)/, '→ $1')}`, most(boxOf - 24));
        const memberTop = at + 6;
        group.append(shape('rect', { x: x + 6, y: memberTop, width: boxOf - 12, height: lines.length * line + 4, rx: 2 },
          'group'));
        for (const text of lines) {
          at += line;
          group.append(words(x + 12, at + 4, text));
        }
        at += 4;
      }
      const height = at - top + 8;
      rect.setAttribute('height', height);
      mark(group, row, rect);
      places.set(row.name, { x, y: top, width: boxOf, height, ends: 'side' });
      return { element: group, height };
    };

    // A group of boxes with its title; `data` names it for scripts (data-frame, data-depth; data-group).
    const group = (title, rows, data) => {
      const element = shape('g', data);
      const frame = shape('rect', { x: pad, y, width: groupWidth, height: 0, rx: 4 }, 'group');
      element.append(frame, words(pad + inset, y + line - 2, shortened(title, most(groupWidth - 2 * inset)), 'muted',
        { 'font-weight': 'bold' }));
      const top = y;
      y += line + 4;
      for (const row of rows) {
        const { element: box, height } = variableBox(row, pad + inset, y, boxWidth);
        element.append(box);
        y += height + gap;
      }
      if (rows.length === 0) {
        element.append(words(pad + inset, y + line - 4, 'no variables yet', 'muted', { 'font-style': 'italic' }));
        y += line;
      }
      y += inset - gap + 2;
      frame.setAttribute('height', y - top);
      drawn.append(element);
      y += gap + 2;
    };

    for (const [kind, title, depth] of MemoryPanel.frameGroups(record)) {
      if (kind !== 'local') continue;
      const frame = (record.frames ?? []).find((each) => each.depth === depth);
      group(title, record.rows.filter((row) => row.group === 'local' && row.frame === depth),
        { 'data-frame': frame?.name ?? record.function ?? '', 'data-depth': depth });
    }
    const globals = record.rows.filter((row) => row.group === 'global');
    if (globals.length > 0) group('Program-level variables', globals, { 'data-group': 'global' });

    // The heap: each block a box, its elements cells in rows, the ones not
    // shown between them one "…" cell; above each row of cells a gap for the
    // arrows that reach down into its cells.
    const blocks = record.rows.filter((row) => row.block);
    const ghosts = [...new Map(pointers.filter((row) => row.gone).map((row) => [row.gone.address, row.gone])).values()];
    const outside = pointers.some((row) => row.target === 'unknown');
    if (blocks.length > 0 || ghosts.length > 0) {
      const element = shape('g', { 'data-group': 'heap' });
      const frame = shape('rect', { x: pad, y, width: groupWidth, height: 0, rx: 4 }, 'group');
      element.append(frame, words(pad + inset, y + line - 2, shortened('Heap blocks the program holds', most(groupWidth - 2 * inset)),
        'muted', { 'font-weight': 'bold' }));
      const top = y;
      y += line + 4;
      for (const block of blocks) {
        // Room above the block for the arrows that end on it.
        y += into(block.name) * track;
        const x = pad + inset;
        const box = shape('g', { 'data-box': block.name });
        const rect = shape('rect', { x, y, width: boxWidth, height: 0, rx: 3 }, 'box');
        box.append(rect);
        const blockTop = y;
        places.set(block.name, { x, y, width: boxWidth, height: 0, ends: 'top' });
        let at = y + line - 2;
        box.append(words(x + 6, at, shortened(`${block.name} ${block.type?.name ?? ''}`, most(boxWidth - 12)), 'text',
          { 'font-weight': 'bold' }));
        at += line;
        box.append(words(x + 6, at, shortened(`${block.block.size} bytes from ${block.block.by}`, most(boxWidth - 12)), 'muted'));
        const elements = record.rows.filter((row) => row.element && row.name.startsWith(`${block.name}[`));
        const count = block.type?.count ?? 0;
        // A block read as text (or as nothing known): its value, unless that only says its size again.
        if (elements.length === 0 && block.value !== `${block.block.size} bytes from ${block.block.by}`) {
          for (const text of wrapped(block.value, most(boxWidth - 12))) {
            at += line;
            box.append(words(x + 6, at, text));
          }
        }
        // The cells: those shown, and "…" for each run of elements between them.
        const cells = [];
        let next = 0;
        for (const element of elements) {
          const index = Number(element.name.slice(block.name.length + 1, -1));
          if (index > next) cells.push({ name: `${block.name}[${next}…${index - 1}]`, label: `[${next}…${index - 1}]`, value: '…' });
          cells.push({ name: element.name, label: `[${index}]`, value: element.value, row: element });
          next = index + 1;
        }
        if (elements.length > 0 && next < count) {
          cells.push({ name: `${block.name}[${next}…${count - 1}]`, label: `[${next}…${count - 1}]`, value: '…' });
        }
        // Lay the cells out in rows that fit the block.
        let cellX = x + 6;
        let rowTop = null;
        const cellHeight = 2 * line + 4;
        const inRow = [];
        const endRow = () => {
          const arriving = inRow.reduce((sum, cell) => sum + into(cell.name), 0);
          for (const cell of inRow) cell.top += arriving * track;
          at = rowTop + arriving * track + cellHeight;
          inRow.length = 0;
        };
        for (const cell of cells) {
          const cellWidth = Math.max(40, Math.max(cell.label.length, String(cell.value).length) * char + 12);
          if (rowTop === null || cellX + cellWidth > x + boxWidth - 6) {
            if (rowTop !== null) endRow();
            rowTop = at + 8;
            cellX = x + 6;
          }
          cell.x = cellX;
          cell.top = rowTop;
          cell.width = Math.min(cellWidth, boxWidth - 12);
          inRow.push(cell);
          cellX += cellWidth + 4;
        }
        if (rowTop !== null) endRow();
        for (const cell of cells) {
          const element = shape('g', { 'data-box': cell.name });
          const cellRect = shape('rect', { x: cell.x, y: cell.top, width: cell.width, height: cellHeight }, 'box');
          element.append(cellRect);
          if (cell.label) element.append(words(cell.x + 5, cell.top + line - 3, cell.label, 'muted'));
          element.append(words(cell.x + 5, cell.top + 2 * line - 3, shortened(String(cell.value), most(cell.width - 10))));
          if (cell.row) mark(element, cell.row, cellRect);
          places.set(cell.name, { x: cell.x, y: cell.top, width: cell.width, height: cellHeight, ends: 'top' });
          box.append(element);
        }
        const height = at - blockTop + 8;
        rect.setAttribute('height', height);
        places.get(block.name).height = height;
        mark(box, block, rect);
        element.append(box);
        y = blockTop + height + gap;
      }
      // A block given back that a pointer still points into: its ghost.
      for (const gone of ghosts) {
        const x = pad + inset;
        const box = shape('g', { 'data-box': 'freed', 'data-block': `heap${gone.number}` });
        const lines = wrapped(`heap block ${gone.number}, ${gone.size} bytes, given back by ${gone.by ?? 'the program'}: dangling`,
          most(boxWidth - 12));
        const height = lines.length * line + 10;
        box.append(shape('rect', { x, y, width: boxWidth, height, rx: 3, 'stroke-dasharray': '5 3' }, 'ghost'));
        lines.forEach((text, index) => box.append(words(x + 6, y + (index + 1) * line - 2, text)));
        places.set(`freed@${gone.address}`, { x, y, width: boxWidth, height, ends: 'side' });
        element.append(box);
        y += height + gap;
      }
      y += inset - gap + 2;
      frame.setAttribute('height', y - top);
      drawn.append(element);
      y += gap + 2;
    }
    // An address outside everything the program has: said so, in a box of its own.
    if (outside) {
      const box = shape('g', { 'data-box': 'unknown' });
      const lines = wrapped('outside the program\'s variables and heap blocks', most(groupWidth - 12));
      const height = lines.length * line + 10;
      box.append(shape('rect', { x: pad, y, width: groupWidth, height, rx: 3, 'stroke-dasharray': '2 3' }, 'outside'));
      lines.forEach((text, index) => box.append(words(pad + 6, y + (index + 1) * line - 2, text)));
      places.set('unknown', { x: pad, y, width: groupWidth, height, ends: 'side' });
      drawn.append(box);
      y += height + gap;
    }

    // The arrows: out of the pointer's box to its lane in the gutter, along
    // it, and into the target: from the right into a box, from above into a
    // cell or block. The shortest on the innermost lanes, so that they nest.
    const routes = pointers.map((row) => {
      const place = places.get(row.target === 'freed' ? `freed@${row.gone.address}` : row.target);
      return { row, place, from: starts.get(row) };
    }).filter(({ place, from }) => place && from);
    const spanOf = ({ place, from }) => Math.abs(place.y - from.y);
    routes.sort((left, right) => spanOf(left) - spanOf(right));
    const laneStart = pad + groupWidth + 8;
    routes.forEach(({ row, place, from }, lane) => {
      const laneX = laneStart + lane * laneSpace;
      const key = place;
      const nth = ending.get(key) ?? 0;
      ending.set(key, nth + 1);
      const start = `M${from.x},${from.y} H${laneX}`;
      let path;
      let head;
      if (place.ends === 'side') {
        const endY = Math.min(place.y + place.height - 4, place.y + 10 + nth * track);
        const endX = place.x + place.width - 1;
        path = `${start} V${endY} H${endX}`;
        head = `M${endX},${endY} l${PICTURE.head * 1.4},${-PICTURE.head} v${2 * PICTURE.head} Z`;
      } else {
        const endX = Math.min(place.x + 12 + nth * 8, place.x + place.width - 4);
        const channel = place.y - 4 - nth * track;
        path = `${start} V${channel} H${endX} V${place.y + 1}`;
        head = `M${endX},${place.y + 1} l${-PICTURE.head},${-PICTURE.head * 1.4} h${2 * PICTURE.head} Z`;
      }
      const arrow = shape('g', { 'data-from': row.name, 'data-to': row.target });
      arrow.append(shape('path', { d: path, 'stroke-width': 2, ...(row.target === 'freed' ? { 'stroke-dasharray': '6 4' } : {}) },
        'arrow'), shape('path', { d: head }, 'head'));
      arrows.append(arrow);
    });

    const height = Math.ceil(y + pad - gap);
    svg.setAttribute('height', height);
    svg.setAttribute('viewBox', `0 0 ${width} ${height}`);
    background.setAttribute('height', height);
    svg.setAttribute('aria-label', MemoryPicture.description(record, program));
    return svg;
  }
}
