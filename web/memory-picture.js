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
  // The most lanes a gutter has (arrows beyond share them), a tree's gaps
  // between nodes side by side and between its levels, and the most boxes
  // and arrows a picture is made whole with at a stop (a larger one is made
  // as it comes near the screen).
  lanes: 6, treeGap: 6, level: 28, wholeUpTo: 80,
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
// `whole`: cut only at a space where there is one, so that a name is never
// broken (a name longer than a line is, as it must).
function wrapped(text, most, whole = false) {
  const lines = [];
  let rest = String(text);
  while (rest.length > most) {
    let cut = Math.max(rest.lastIndexOf(' ', most) + 1, whole ? 0 : rest.lastIndexOf(',', most - 1) + 1);
    if (whole ? cut === 0 : cut < most * 0.6) cut = most;
    lines.push(rest.slice(0, cut));
    rest = rest.slice(cut);
  }
  if (rest || lines.length === 0) lines.push(rest);
  return lines;
}

// A part of the picture as it is laid out: its tag, attributes, text and
// parts, made into SVG elements only when it is drawn (made()). A picture of
// a thousand nodes is laid out whole at each stop, cheaply, and only what is
// near the screen is made. `bounds` ({ x, y, width, height }) marks a part
// drawn whole or not at all (a group's own box and title, a box, an arrow);
// `container` one whose parts are looked at one by one.
class Part {
  constructor(tag, attributes) {
    this.tag = tag;
    this.attributes = attributes;
    this.children = [];
    this.text = null;
    this.bounds = null;
  }

  append(...children) {
    this.children.push(...children);
  }

  setAttribute(name, value) {
    this.attributes[name] = String(value);
  }

  // The element, made once, with all its parts (a container's are added by
  // PictureDrawing.render; `later`, if set, makes them first). A part used
  // again at a later stop keeps its element; one whose attributes changed
  // since (`changed`) has them set again.
  made() {
    let element = this.element;
    if (element) {
      if (this.changed) this.set(element);
      return element;
    }
    if (this.later) {
      this.children = this.later();
      this.later = null;
    }
    const { twin } = this;
    this.twin = null;
    if (twin?.element && twin.tag === this.tag && !this.container && !twin.container) {
      // The element of the part it takes the place of (the same box at the
      // stop before), set as this part says: what is unchanged in a box that
      // changed is neither made nor laid out again.
      element = twin.element;
      twin.element = null;
      this.set(element);
      if (this.text !== null) {
        if (element.textContent !== this.text) element.textContent = this.text;
      } else {
        this.children.forEach((child, index) => {
          const before = twin.children[index];
          if (before?.element && !child.element && !child.twin) child.twin = before;
        });
        MemoryPanel.place(element, this.children.map((child) => child.made()));
      }
      this.element = element;
      return element;
    }
    element = document.createElementNS(SVG_NS, this.tag);
    this.set(element);
    if (this.text !== null) element.textContent = this.text;
    if (!this.container) for (const child of this.children) element.append(child.made());
    this.element = element;
    return element;
  }

  // Its attributes set on `element`, and those it no longer has taken away.
  set(element) {
    this.changed = false;
    for (const { name } of [...element.attributes]) if (!(name in this.attributes)) element.removeAttribute(name);
    for (const name in this.attributes) {
      if (element.getAttribute(name) !== this.attributes[name]) element.setAttribute(name, this.attributes[name]);
    }
  }
}

// A part with its attributes; `part` names its colours and class.
function shape(tag, attributes = {}, part) {
  const element = new Part(tag, {});
  if (part) paint(element, part);
  for (const name in attributes) element.attributes[name] = String(attributes[name]);
  return element;
}

function paint(element, part) {
  element.attributes.class = `mp-${part}`;
  const colours = PICTURE_COLOURS[part];
  for (const name in colours) element.attributes[name] = colours[name];
}

function words(x, y, text, part = 'text', attributes = {}) {
  const element = shape('text', { x, y, ...attributes }, part);
  element.text = text;
  return element;
}

// How a screen reader says a box's name, each name worked out once.
const spokenNames = new Map();
function spokenName(box) {
  let said = spokenNames.get(box);
  if (said === undefined) {
    said = Snapshot.spoken(box);
    if (spokenNames.size < 100000) spokenNames.set(box, said);
  }
  return said;
}

// What each row's pointers say, by the row's reading (MemoryPanel.reading).
const pointersSaid = new Map();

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
    // A box kept by its own name (all but a local's) has its parts' keys their names.
    for (const member of item.members ?? []) {
      const name = member.box ?? `${box}.${member.name}`;
      walk(member, name, key === box && name.startsWith(box) ? name : `${key}${name.slice(box.length)}`, row);
    }
    for (const element of item.elements ?? []) {
      if (element.fold) continue;
      const name = element.box ?? `${box}[${element.index}]`;
      walk(element, name, key === box && name.startsWith(box) ? name : `${key}${name.slice(box.length)}`, row);
    }
  };
  for (const row of rows) walk(row, boxOf(row), keyOf(row), row);
  return found;
}

// The box a key's box is in: the key up to its first member or index.
function unitOf(key) {
  const dot = key.indexOf('.');
  const bracket = key.indexOf('[');
  const end = dot < 0 ? bracket : bracket < 0 ? dot : Math.min(dot, bracket);
  return end > 0 ? key.slice(0, end) : key;
}

// The address a pointer's row holds, from its bytes (little-endian), if it has them.
const heldBy = (item) => (item.bytes?.length === 4
  ? (item.bytes[0] | (item.bytes[1] << 8) | (item.bytes[2] << 16) | (item.bytes[3] << 24)) >>> 0 : null);

// The key of the box a pointer ends on: a local's in the frame it points
// into, told by the address it holds, else its own frame, else the innermost.
function targetKey(pointer, locals) {
  const { item, row } = pointer;
  if (item.target === 'freed' && item.gone) return `freed@${item.gone.address}`;
  const name = unitOf(item.target);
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
    this.svg = document.createElementNS(SVG_NS, 'svg');
    // The picture's view: a picture wider than its column (a wide tree)
    // scrolls sideways inside it, at its own scale, never the page.
    this.view = document.createElement('div');
    this.view.className = 'memory-picture-view';
    this.view.append(this.svg);
    this.element.append(this.view, this.save);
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
    // A large picture has only what is near the screen made: more of it as
    // the page or the view scrolls, once a frame.
    this.pending = false;
    this.where = null;  // the picture's top and left on the screen when last seen, and the window's size then
    const follow = () => {
      if (this.pending || !this.svg.drawing) return;
      this.pending = true;
      requestAnimationFrame(() => {
        this.pending = false;
        this.look();
      });
    };
    window.addEventListener('scroll', follow, { passive: true });
    window.addEventListener('resize', follow, { passive: true });
    this.view.addEventListener('scroll', follow, { passive: true });
  }

  // Where the picture is on the screen, in its own units: the part of it
  // that is on the screen, with a screen's height to each side. Measured
  // when the browser lays the page out anyway (a frame, after each scroll
  // and resize too), else as last measured: the page's scroll asked for at a
  // stop would have the browser lay the page out then and there, and again
  // once the picture has changed it.
  onScreen(measure) {
    if (measure || !this.where) {
      const { top, left } = this.svg.getBoundingClientRect();
      this.where = { top, left, width: window.innerWidth || 1280, height: window.innerHeight || 800 };
    }
    const { top, left, width, height } = this.where;
    const scale = this.svg.drawing?.scale ?? 1;
    return {
      top: (-top - height) / scale, bottom: (height * 2 - top) / scale,
      left: (-left - width) / scale, right: (width * 2 - left) / scale,
    };
  }

  // Makes what has come near the screen of a large picture, and takes away what is far from it.
  look() {
    if (!this.svg.isConnected || !this.svg.drawing?.windowed) return;
    this.svg.drawing.render(this.onScreen(true));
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
    // The boxes laid out for the stop before, used again where they read the same.
    this.kept = {
      before: this.kept?.now ?? new Map(), now: new Map(), containers: this.kept?.containersNow, taken: new Set(),
      arrows: this.kept?.arrowsNow, arrowsTaken: new Set(), heap: this.kept?.heapNow,
      byKey: this.kept?.byKeyNow, byKeyNow: new Map(), used: new Set(), adopted: new Set(),
    };
    const svg = MemoryPicture.draw(record, {
      width: this.drawnWidth, program: this.name, view: () => this.onScreen(false), kept: this.kept,
    });
    // Wider than its column: at its own scale, the view scrolling sideways, which the keyboard can do too.
    const wide = Number(svg.getAttribute('width')) > this.drawnWidth;
    svg.classList.toggle('wide', wide);
    if (wide) {
      this.view.tabIndex = 0;
      this.view.setAttribute('role', 'group');
      this.view.setAttribute('aria-label', 'The picture, wider than its column: scrolls sideways');
    } else {
      this.view.removeAttribute('tabindex');
      this.view.removeAttribute('role');
      this.view.removeAttribute('aria-label');
    }
    if (svg !== this.svg) this.svg.replaceWith(svg);
    this.svg = svg;
    // A whole picture is not followed as the page scrolls: where it was is measured again when it is next made in part.
    if (!svg.drawing.windowed) this.where = null;
    if (svg.drawing.windowed) {
      this.pending = true;
      requestAnimationFrame(() => {
        this.pending = false;
        this.look();
      });
    }
  }

  clear() {
    this.record = null;
    this.drawn = null;
    this.element.hidden = true;
    const svg = document.createElementNS(SVG_NS, 'svg');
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
    const pointers = [];
    for (const row of record.rows) {
      // What a row's pointers say follows from what the row reads, worked out once for each reading.
      const reading = MemoryPanel.reading(row);
      let said = pointersSaid.get(reading);
      if (!said) {
        said = pointersOf([row]).map(({ item, box }) => {
          const sentence = `${spokenName(box)} ${item.target === 'null' ? 'is null' : item.says}`;
          return { box, sentence: item.target === 'freed' ? `${sentence} (dangling)` : sentence };
        });
        if (pointersSaid.size >= 20000) pointersSaid.clear();
        pointersSaid.set(reading, said);
      }
      for (const { box, sentence } of said) {
        pointers.push(fault?.from === box ? `${sentence} (the fault at line ${fault.line}: ${fault.words})` : sentence);
      }
    }
    const where = `${program ? `${program}'s memory` : 'Memory'} at stop ${record.number}, line ${record.line}`;
    return `${where}: ${pointers.length > 0 ? pointers.join('; ') : 'no pointers'}.`;
  }

  // The picture of `record`, `width` px wide (its height as it needs, and
  // wider where a tree needs it), drawn whole; or, with `view` (which tells
  // the part of it on the screen), a large picture with only its part near
  // the screen made, and what is marked changed, the rest as it comes near
  // (its `drawing` makes it).
  static draw(record, { width = PICTURE.widest, program = '', view = null, kept = null } = {}) {
    const drawing = new PictureDrawing(record, width, kept);
    drawing.picture.setAttribute('aria-label', MemoryPicture.description(record, program));
    drawing.windowed = view !== null && drawing.units > PICTURE.wholeUpTo;
    const svg = drawing.render(drawing.windowed ? view() : null);
    svg.drawing = drawing;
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
  // The element rows by the name before their first index, so that each block finds its own at once.
  const elementsOf = new Map();
  for (const element of elementRows) {
    const at = element.name.indexOf('[');
    if (at < 0) continue;
    const owner = element.name.slice(0, at);
    if (!elementsOf.has(owner)) elementsOf.set(owner, []);
    elementsOf.get(owner).push(element);
  }
  const blocks = blockRows.map((row) => {
    if (row.elements || row.members || elementRows.length === 0) return row;
    const elements = [];
    let next = 0;
    const fold = (last) => elements.push({ fold: [next, last], box: null, says: `[${next}…${last}]` });
    const name = String(row.name);
    const own = name.includes('[') ? elementRows.filter((each) => each.name.startsWith(`${name}[`)) : elementsOf.get(name) ?? [];
    for (const element of own) {
      const index = Number(element.name.slice(row.name.length + 1, -1));
      if (index > next) fold(index - 1);
      elements.push({ ...element, index, box: element.name });
      next = index + 1;
    }
    const count = row.type?.count ?? 0;
    if (elements.length > 0 && next < count) fold(count - 1);
    return elements.length > 0 ? { ...row, elements } : row;
  });
  const isBlock = new Set(blockRows);
  const pointers = pointersOf([...rows.filter((row) => !isBlock.has(row)), ...blocks]);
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

// The heap's structures, told by their links: a block's members that point
// to blocks of its own type. With one such member the blocks are a chain,
// drawn one under the other in link order; with two, a binary tree (the
// first member its left child, the second its right) when each block is
// reached by one link at most and none leads round; otherwise a chain
// along one of them. Returns the blocks to draw one under the other, in
// order, and the trees: { nodes (in order, left to right), depth (of each
// node), links (the two members' names) }. `heads`: the boxes that
// pointers from outside the heap point at, in the order of the variables,
// where a chain had better start (a doubly linked list drawn from `head`
// along its next, not from `tail` along its prev).
function structures(blocks, heads = []) {
  const byBox = new Map(blocks.map((block) => [boxOf(block), block]));
  const typeOf = (block) => block.type?.name ?? block.held ?? null;
  const linksOf = (block) => (block.members ?? []).filter((member) => member.type?.kind === 'pointer' && member.type.to
    && (member.type.to === block.type || member.type.to.name === typeOf(block))).map((member) => member.name);
  const kinds = new Map();
  for (const block of blocks) {
    const links = linksOf(block);
    if (links.length === 0) continue;
    const type = typeOf(block);
    if (!kinds.has(type)) kinds.set(type, { links, nodes: [] });
    if (kinds.get(type).links.join() === links.join()) kinds.get(type).nodes.push(block);
  }
  const childOf = (block, link) => {
    const target = block.members.find((member) => member.name === link)?.target;
    const child = byBox.get(target);
    return child && typeOf(child) === typeOf(block) ? child : null;
  };
  // Those pointed at by no other node of the kind through `links`, first.
  const incoming = (nodes, links) => {
    const count = new Map(nodes.map((node) => [node, 0]));
    for (const node of nodes) {
      for (const link of links) {
        const child = childOf(node, link);
        if (count.has(child)) count.set(child, count.get(child) + 1);
      }
    }
    return count;
  };
  const placed = new Map();  // block → its place in the order drawn, or its tree
  const chains = [];
  const trees = [];
  for (const { links, nodes } of kinds.values()) {
    // Two links (or more: a tree whose nodes point back at their parents too) by the first two.
    const branches = links.slice(0, 2);
    const branching = incoming(nodes, branches);
    if (links.length >= 2 && [...branching.values()].every((each) => each <= 1)) {
      // In order (left subtree, node, right subtree): no two nodes of one level side by side.
      const order = [];
      const depth = new Map();
      const visit = (root) => {
        const stack = [[root, 0, false]];
        while (stack.length > 0) {
          const [node, level, done] = stack.pop();
          if (done) {
            order.push(node);
            continue;
          }
          if (depth.has(node)) continue;
          depth.set(node, level);
          const [left, right] = branches.map((link) => childOf(node, link));
          if (right && !depth.has(right)) stack.push([right, level + 1, false]);
          stack.push([node, level, true]);
          if (left && !depth.has(left)) stack.push([left, level + 1, false]);
        }
      };
      for (const node of nodes) if (branching.get(node) === 0) visit(node);
      if (order.length === nodes.length) {
        const tree = { nodes: order, depth, links: branches };
        trees.push(tree);
        for (const node of order) placed.set(node, tree);
        continue;
      }
    }
    // A chain along a link by which no node is reached twice: one that starts
    // where a pointer from outside the heap points, if there is one.
    const single = links.filter((each) => [...incoming(nodes, [each]).values()].every((number) => number <= 1));
    // The first variable that points at where a chain along `each` starts.
    const firstHead = (each) => {
      const arrivals = incoming(nodes, [each]);
      const starts = new Set(nodes.filter((node) => arrivals.get(node) === 0).map(boxOf));
      const index = heads.findIndex((box) => starts.has(box));
      return index < 0 ? Infinity : index;
    };
    const link = [...single].sort((one, other) => firstHead(one) - firstHead(other))[0] ?? links[0];
    const arrivals = incoming(nodes, [link]);
    const order = [];
    const walk = (start) => {
      for (let node = start; node && arrivals.has(node) && !placed.has(node); node = childOf(node, link)) {
        placed.set(node, order);
        order.push(node);
      }
    };
    for (const node of nodes) if (arrivals.get(node) === 0) walk(node);
    for (const node of nodes) walk(node);
    chains.push(order);
  }
  const column = [];
  for (const block of blocks) {
    const where = placed.get(block);
    if (!where) column.push(block);
    else if (Array.isArray(where) && where[0] === block) column.push(...where);
  }
  return { column, trees };
}

// What structures() reads of a block: its name and type, its members' names, types and targets.
function linksRead(block) {
  let text = `${boxOf(block)}\u0001${block.type?.name}\u0001${block.held}\u0001${(block.members ?? []).length}`;
  for (const member of block.members ?? []) {
    const { type } = member;
    text += `\u0001${member.name}\u0002${type?.kind}\u0002${type?.to === block.type}\u0002${type?.to?.name}\u0002${member.target}`;
  }
  return text;
}

// The heap's structures (those of structures(), each tree with its width),
// found again only when a block reads otherwise than at the stop before or
// other pointers point into the heap from outside: finding them costs as
// much as laying out the heap. Kept by the blocks' places in `blocks`, as
// the blocks are other objects at each stop.
function heapStructures(blocks, heads, kept) {
  const readings = blocks.map((block) => MemoryPanel.reading(block));
  const before = kept?.heap;
  let found = null;
  if (before && before.readings.length === readings.length && before.heads.length === heads.length
    && before.heads.every((each, index) => each === heads[index])) {
    // Blocks that read otherwise, each with the same links as before: the
    // same structures; a tree's width found again if one of its nodes is among them.
    const changed = [];
    for (let index = 0; index < readings.length; index += 1) if (readings[index] !== before.readings[index]) changed.push(index);
    if (changed.every((index) => linksRead(blocks[index]) === linksRead(before.blocks[index]))) {
      found = before.found;
      if (changed.length > 0) {
        const moved = new Set(changed);
        found = {
          ...found,
          trees: found.trees.map((tree) => (tree.nodes.some((at) => moved.has(at))
            ? { ...tree, width: treeWidth({ nodes: tree.nodes.map((at) => blocks[at]), links: tree.links }) } : tree)),
        };
      }
    }
  }
  if (!found) {
    const { column, trees } = structures(blocks, heads);
    const index = new Map(blocks.map((block, at) => [block, at]));
    found = {
      column: column.map((block) => index.get(block)),
      trees: trees.map((tree) => ({
        nodes: tree.nodes.map((node) => index.get(node)), depths: tree.nodes.map((node) => tree.depth.get(node)),
        links: tree.links, width: treeWidth(tree),
      })),
    };
  }
  if (kept) kept.heapNow = { readings, heads, blocks, found };
  return {
    column: found.column.map((at) => blocks[at]),
    trees: found.trees.map(({ nodes, depths, links, width }) => {
      const blocksOf = nodes.map((at) => blocks[at]);
      return { nodes: blocksOf, depth: new Map(blocksOf.map((node, at) => [node, depths[at]])), links, width };
    }),
  };
}

// A tree's nodes' width: room for each node's name, type and mark, and for
// each member's name and value (a link's dot beside its name).
function treeWidth(tree) {
  const { char, nest } = PICTURE;
  let title = 0;
  let member = 0;
  for (const node of tree.nodes) {
    title = Math.max(title, boxOf(node).length, (node.held ?? node.type?.name ?? '').length, 'changed'.length);
    for (const each of node.members ?? []) {
      const value = tree.links.includes(each.name) ? (each.target === 'null' ? 4 : 0) : String(each.value ?? '').length;
      member = Math.max(member, each.name.length, each.type?.name?.length ?? 0, value);
    }
  }
  // A member's words, their margin and its dot's room, inside the node's margins.
  return Math.max(title * char + 12, member * char + 12 + 12 + 2 * nest);
}

// Whether an arrow goes from the same box to the same target the same way, marked as the fault's or not.
const sameArrow = (one, other) => one.box === other.box && one.target === other.target && one.faulty === other.faulty
  && one.way.length === other.way.length && one.way.every((each, index) => each === other.way[index]);

// Whether a box is laid out in the same room, as the same part, with the same arrows ending in it.
const sameFacts = (one, other) => one.x === other.x && one.width === other.width && one.part === other.part
  && one.label === other.label && one.key === other.key && one.links === other.links && one.link === other.link
  && one.arrivals === other.arrivals;

// One picture laid out: the stop, then the groups of boxes (one column, or
// frames and program-level variables on the left and the heap, ghosts and
// literals on the right; a tree below the rest, across the picture, where
// the right column is too narrow for it); then the arrows. Made into SVG by
// render().
class PictureDrawing {
  // `kept`: the boxes laid out at the stop drawn before ({ before, now }: by
  // what each reads, the same each time), to be used again where nothing in them changed.
  constructor(record, width, kept = null) {
    const { pad, char } = PICTURE;
    this.record = record;
    this.kept = kept;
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
    const heap = heapStructures(things.blocks, this.pointers.filter(({ row }) => row.group === 'local' || row.group === 'global')
      .map(({ item }) => item.target), kept);
    this.trees = heap.trees;
    this.column = heap.column;
    // A tree's links are drawn from node to child, in no lane.
    const treeLinks = new Set(this.trees.flatMap(({ nodes, links }) => nodes.flatMap((node) => links.map((link) => `${boxOf(node)}.${link}`))));
    const laned = this.pointers.filter((pointer) => !treeLinks.has(pointer.box));
    // Each tree's width at its narrowest: two nodes of one level are two places apart.
    const treeRoom = (tree) => ((tree.nodes.length - 1) * (tree.width + PICTURE.treeGap)) / 2 + tree.width;
    const widestTree = Math.max(0, ...this.trees.map(treeRoom));
    const column = (pointer) => (this.split && ['heap', 'freed', 'text'].includes(pointer.row.group) ? 'right' : 'left');
    const lanesOf = (count) => Math.min(count, PICTURE.lanes);
    const laneSpace = (count, room) => Math.max(4, Math.min(PICTURE.lane, Math.floor(room / Math.max(count, 1))));
    // The columns: where each starts and how wide, and where its gutter's lanes are.
    this.split = width >= PICTURE.sideBySide;
    if (this.split) {
      const leftLanes = lanesOf(laned.filter((pointer) => column(pointer) === 'left').length + laned
        .filter((pointer) => column(pointer) === 'right' && sideOf(pointer.place) === 'left').length);
      const rightLanes = lanesOf(laned.filter((pointer) => column(pointer) === 'right'
        && sideOf(pointer.place) === 'right').length);
      const space = laneSpace(leftLanes + rightLanes, width * 0.25);
      const between = Math.max(PICTURE.between, 16 + leftLanes * space);
      const after = 10 + rightLanes * space;
      const each = Math.floor((width - 2 * pad - between - after) / 2);
      // A tree wider than the right column: the picture one column, the heap below the frames.
      if (widestTree > each - 2 * PICTURE.inset) this.split = false;
      else {
        this.columns = {
          left: { x: pad, width: each, lanes: { x: pad + each + 8, space, used: 0, count: leftLanes } },
          right: { x: pad + each + between, width: each, lanes: { x: pad + 2 * each + between + 8, space, used: 0, count: rightLanes } },
        };
      }
    }
    if (!this.split) {
      const count = Math.max(1, lanesOf(laned.length));
      const space = laneSpace(count, width * 0.3);
      const gutter = 10 + count * space;
      // As wide as the widest tree needs, if the column is narrower: the
      // heap's group that wide, the rest as wide as the column, as the
      // screen shows it; the lanes past the tree.
      const fits = width - 2 * pad - gutter;
      width = Math.max(width, Math.ceil(widestTree + 2 * PICTURE.inset + 2 * pad + gutter));
      const each = width - 2 * pad - gutter;
      const lanes = { x: pad + each + 8, space, used: 0, count };
      // Between the frames' boxes, beside them, not past the tree.
      const near = fits < each ? { x: pad + fits + 8, space, used: 0, count } : lanes;
      this.columns = { left: { x: pad, width: each, lanes, fits, near }, right: { x: pad, width: each, lanes, fits, near } };
    }
    this.width = width;
    this.sideOf = (name) => (this.split ? sideOf(name) : 'left');
    this.inHeap = (name) => sideOf(name) === 'right';
    this.most = (room) => Math.max(4, Math.floor(room / char));
    // Where each box is, by its key (keyOf): { x, y, width, height, side, holders, channel, cell }.
    this.places = new Map();
    // Where each pointer's arrow starts, by its box's key: a dot in its box.
    this.starts = new Map();
    // The bottom of each tree node's level, by the node's key.
    this.levelBottoms = new Map();
    // The boxes and arrows drawn whole or not at all, and those marked changed, always made.
    this.units = 0;
    this.pinned = 0;
    this.scale = 1;
    this.picture = shape('svg', {
      width, role: 'img', 'data-memory-picture': '', class: 'memory-picture-drawing',
      'font-family': 'DejaVu Sans Mono, Menlo, Consolas, monospace', 'font-size': PICTURE.font,
    });
    const background = shape('rect', { x: 0, y: 0, width }, 'background');
    this.drawn = shape('g');
    this.arrows = shape('g');
    this.picture.container = true;
    this.drawn.container = true;
    this.arrows.container = true;
    this.drawn.name = 'boxes';
    this.arrows.name = 'arrows';
    this.picture.append(background, this.drawn, this.arrows);
    const top = pad + PICTURE.line + PICTURE.gap;
    this.drawn.append(words(pad, pad + PICTURE.line - 4, `Stop ${record.number}, line ${record.line}`, 'muted'));
    this.ys = { left: top, right: top };

    for (const [kind, title, depth, returned] of MemoryPanel.frameGroups(record)) {
      if (kind !== 'local') continue;
      const frame = (record.frames ?? []).find((each) => each.depth === depth);
      const rows = things.locals.filter((row) => row.frame === depth);
      this.group('left', title, { 'data-frame': frame?.function ?? frame?.name ?? record.function ?? '', 'data-depth': depth },
        (element, at) => {
          // What the frame's last call returned, under its title.
          for (const part of returned ? wrapped(returned, this.most(at.width)) : []) this.say(element, at, part);
          for (const row of rows) element.append(this.thing(row, at));
          if (rows.length === 0 && !returned) this.say(element, at, 'no variables yet');
        });
    }
    if (things.globals.length > 0) {
      this.group('left', 'Program-level variables', { 'data-group': 'global' }, (element, at) => {
        for (const row of things.globals) element.append(this.thing(row, at));
      });
    }
    if (things.blocks.length > 0) {
      this.group('right', 'Heap blocks the program holds', { 'data-group': 'heap' }, (element, at) => {
        for (const block of this.column) element.append(this.thing(block, at));
        for (const tree of this.trees) this.tree(element, at, tree);
      });
    }
    if (things.ghosts.length > 0) {
      this.group('right', 'Heap blocks given back, still pointed at', { 'data-group': 'freed' }, (element, at) => {
        for (const gone of things.ghosts) {
          const { number, size, by, address, row } = gone;
          const ghost = this.note(at, `heap block ${number}, ${size} bytes, given back by ${by ?? 'the program'}: dangling`,
            { 'data-box': 'freed', 'data-block': `heap${number}` }, `freed@${address}`, 'ghost', '5 3');
          // Each ghost marked as the model marks it (new at the stop its block was given back), else as its row.
          if (row) this.mark(ghost, 'fresh' in gone ? gone : row, ghost.rect);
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
      const at = { x: this.columns[side].x, width: this.columns[side].fits ?? this.columns[side].width, side, holders: [] };
      this.ys[side] += this.channel('unknown');
      this.drawn.append(this.note(at, 'outside the program\'s variables and heap blocks', { 'data-box': 'unknown' },
        'unknown', 'outside', '2 3'));
    }
    this.route();

    const height = Math.ceil(Math.max(this.ys.left, this.ys.right) + pad - PICTURE.gap);
    this.picture.setAttribute('height', height);
    this.picture.setAttribute('viewBox', `0 0 ${width} ${height}`);
    background.setAttribute('height', height);
  }

  // The picture as SVG: whole, or (`view`: { top, bottom, left, right }, in
  // the picture's units) only the groups, boxes and arrows that meet it and
  // those marked changed, the elements made before kept and used again.
  //
  // A container (the picture, its groups, its boxes' and arrows' layers)
  // takes the element of the one of the same name at the stop drawn before,
  // if it is kept, so that what is the same at this stop stays as the
  // browser laid it out.
  render(view) {
    const meets = ({ x, y, width, height }) => !view
      || (y <= view.bottom && y + height >= view.top && x <= view.right && x + width >= view.left);
    const visit = (part) => {
      if (part.bounds && !part.pinned && !meets(part.bounds)) return null;
      if (part.container && this.kept && !part.element) {
        const name = part.name ?? `${part.tag} ${Object.entries(part.attributes).filter(([key]) => key.startsWith('data-')).join(' ')}`;
        const before = this.kept.containers?.get(name);
        if (before && !this.kept.taken.has(before)) {
          part.element = before;
          part.changed = true;
        }
        this.kept.taken.add(part.element ?? part.made());
        (this.kept.containersNow ??= new Map()).set(name, part.element);
      }
      const element = part.made();
      if (part.container) {
        const parts = [];
        for (const child of part.children) {
          const made = visit(child);
          if (made) parts.push(made);
        }
        MemoryPanel.place(element, parts);
      }
      return element;
    };
    return visit(this.picture);
  }

  // A binary tree in the heap's room `at`: each level of nodes a row under
  // the one above, each node at its place in the tree's order from left to
  // right (so that a left child is left of its node and a right child right
  // of it, and no two nodes of a level meet), as wide as the room allows.
  tree(element, at, tree) {
    const { side } = at;
    const { nodes, depth, links, width } = tree;
    const most = nodes.length > 1 ? (at.width - width) / (nodes.length - 1) : 0;
    const place = Math.max((width + PICTURE.treeGap) / 2, Math.min(width + PICTURE.treeGap, most));
    const start = at.x + Math.max(0, (at.width - width - (nodes.length - 1) * place) / 2);
    const levels = [];
    nodes.forEach((node, index) => {
      const level = depth.get(node);
      (levels[level] ??= []).push({ node, x: Math.round(start + index * place) });
    });
    let top = this.ys[side];
    for (const level of levels) {
      if (!level) continue;
      // Room above the whole level for the tracks of the arrows into any of its nodes.
      const tracks = Math.max(...level.map(({ node }) => this.channel(keyOf(node))));
      let bottom = top;
      const keys = [];
      for (const { node, x } of level) {
        const key = keyOf(node);
        this.ys[side] = top + tracks - this.channel(key);
        element.append(this.thing(node, { x, width, side, holders: [] }, 'box', null, key, links));
        bottom = Math.max(bottom, this.ys[side]);
        keys.push(key);
      }
      for (const key of keys) this.levelBottoms.set(key, bottom - PICTURE.gap);
      top = bottom + PICTURE.level;
    }
    this.ys[side] = top - PICTURE.level;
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
    const { x, width: room, fits = room } = this.columns[side];
    const width = data['data-group'] === 'heap' ? room : fits;
    const element = shape('g', data);
    element.container = true;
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
    element.bounds = { x, y: top, width, height: this.ys[side] - top };
    this.drawn.append(element);
    this.ys[side] += gap + 2;
  }

  say(element, { x, side }, text) {
    element.append(words(x, this.ys[side] + PICTURE.line - 4, text, 'muted', { 'font-style': 'italic' }));
    this.ys[side] += PICTURE.line;
  }

  // Marks a box changed or new since the stop before, as its row is marked in the panel.
  mark(element, item, rect) {
    const mark = markOf(item);
    if (!mark) return;
    this.marked = true;
    element.setAttribute('data-changed', mark);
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
  //
  // A tree's node (`links`: its two members that are its children) has its
  // left link's dot at its box's left, its right's at its right, and no
  // words for a link drawn as an arrow to its child (`link` for a member:
  // 'left' or 'right').
  thing(item, at, part = 'box', label = null, key = keyOf(item), links = null, link = null) {
    const unit = at.holders.length === 0;
    if (!unit || !this.kept) return this.laid(item, at, part, label, key, links, link);
    // A box laid out at the stop before as it is now, the same arrows ending
    // in it: the same parts, moved to its place.
    const { side } = at;
    this.ys[side] += this.channel(key);
    const top = this.ys[side];
    const reading = MemoryPanel.reading(item);
    const facts = { x: at.x, width: at.width, part, label, key, links: links?.join() ?? null, link, arrivals: this.arrivalsIn(key) };
    let laid = this.kept.before.get(reading);
    if (laid && (!sameFacts(laid.facts, facts) || this.kept.adopted.has(laid))) laid = null;
    if (laid) this.kept.used.add(laid);
    if (!laid) {
      const [places, starts, units] = [this.places, this.starts, this.units];
      [this.places, this.starts, this.units] = [new Map(), new Map(), 0];
      this.ys[side] = top - this.channel(key);
      const group = this.laid(item, at, part, label, key, links, link);
      laid = { group, top, height: this.ys[side] - top, places: this.places, starts: this.starts, pinned: group.pinned, facts };
      this.units = units;
      [this.places, this.starts] = [places, starts];
      // Made from the elements of the same box at the stop before, if no other box uses them.
      const previous = this.kept.byKey?.get(key);
      if (previous && !this.kept.used.has(previous) && !this.kept.adopted.has(previous)) {
        this.kept.adopted.add(previous);
        laid.twin = previous;
      }
    }
    this.kept.now.set(reading, laid);
    this.kept.byKeyNow.set(key, laid);
    const moved = top - laid.top;
    if (moved === 0) {
      // Where it was: its places and dots as they are (nothing writes to them).
      laid.places.forEach((place, name) => this.places.set(name, place));
      laid.starts.forEach((dot, name) => this.starts.set(name, dot));
    } else {
      // Each row of cells' tracks its own again, at the new place.
      const channels = new Map();
      for (const [name, place] of laid.places) {
        const copy = { ...place, y: place.y + moved };
        if (place.channel) {
          if (!channels.has(place.channel)) channels.set(place.channel, { top: place.channel.top + moved });
          copy.channel = channels.get(place.channel);
        }
        this.places.set(name, copy);
      }
      for (const [name, dot] of laid.starts) {
        this.starts.set(name, { ...dot, y: dot.y + moved, ...(dot.below === undefined ? {} : { below: dot.below + moved }) });
      }
    }
    this.ys[side] = top + laid.height;
    // Moved by a transform, so that its element, kept, need not be laid out again.
    laid.wrapper ??= shape('g', { transform: 'translate(0 0)' });
    if (laid.twin) {
      laid.wrapper.twin = laid.twin.wrapper;
      laid.group.twin = laid.twin.group;
      laid.twin = null;
    }
    if (laid.wrapper.children.length === 0) laid.wrapper.append(laid.group);
    if (laid.moved !== moved) {
      laid.wrapper.setAttribute('transform', `translate(0 ${moved})`);
      laid.wrapper.changed = true;
      laid.moved = moved;
    }
    if (laid.wrapper.bounds?.y !== laid.group.bounds.y + moved) laid.wrapper.bounds = { ...laid.group.bounds, y: laid.group.bounds.y + moved };
    this.units += 1;
    if (laid.pinned) laid.wrapper.pinned = true;
    return laid.wrapper;
  }

  // How many arrows end in a box and in each of its parts, as one text.
  arrivalsIn(key) {
    if (!this.arrivalsByUnit) {
      this.arrivalsByUnit = new Map();
      for (const [place, count] of this.arrivals) {
        const unit = unitOf(place);
        this.arrivalsByUnit.set(unit, `${this.arrivalsByUnit.get(unit) ?? ''}${place}:${count};`);
      }
    }
    return this.arrivalsByUnit.get(unitOf(key)) ?? '';
  }

  laid(item, at, part, label, key, links, link) {
    const { line, gap, nest } = PICTURE;
    const { x, width, side } = at;
    const box = boxOf(item);
    const unit = at.holders.length === 0;
    const markedBefore = this.marked;
    if (unit) this.marked = false;
    this.ys[side] += this.channel(key);
    const top = this.ys[side];
    const group = shape('g', { 'data-box': box });
    const held = item.held ?? item.type?.name ?? '';
    if (item.block || item.group === 'heap') group.setAttribute('data-type', held);
    const rect = shape('rect', { x, y: top, width, rx: 3 }, part);
    group.append(rect);
    const pointer = item.target !== undefined;
    const mark = markOf(item);
    const room = this.most(width - 12 - (link ? 12 : pointer ? 14 : 0));
    const shown = item.elements?.length > 0 || (item.members?.length > 0 && !/^"/.test(item.value ?? ''));
    let value = pointer ? pointed(item) : item.value ?? '';
    if (link && item.target !== 'null') value = '';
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
    // A left link's words after its dot.
    const indent = link === 'left' ? 12 : 0;
    at2 += (this.flow(group, pieces, x + 6 + indent, at2, room) - 1) * line;
    if (value && !inline) {
      // A pointer's target's name is never broken across lines.
      for (const text of wrapped(value, room, pointer)) {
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
    // A vector's elements are drawn below; its size and capacity said above them.
    if (shown && item.capacity !== undefined) {
      for (const text of wrapped(`size ${item.count}, capacity ${item.capacity}`, room)) {
        at2 += line;
        group.append(words(x + 6, at2, text, 'muted'));
      }
    }
    if (pointer && item.target !== 'null') {
      const dot = { x: link === 'left' ? x + 7 : x + width - 9, y: at2 - 4, side, holders: at.holders, link, node: at.holders.at(-1) };
      this.starts.set(key, dot);
      group.append(shape('circle', { cx: dot.x, cy: dot.y, r: 3 }, 'head'));
    }
    this.ys[side] = at2 + 6;
    const inside = { x: x + nest, width: width - 2 * nest, side, holders: [...at.holders, key] };
    if (shown && item.members?.length > 0) {
      this.ys[side] += 2;
      for (const member of item.members) {
        const named = { ...member, box: member.box ?? `${box}.${member.name}` };
        const linkSide = links ? ['left', 'right'][links.indexOf(member.name)] ?? null : null;
        group.append(this.thing(named, inside, 'member', null, `${key}${named.box.slice(box.length)}`, null, linkSide));
        // What follows a tree node's link on its column's side sits 2 px
        // closer to it; the other column's place is left as it is.
        if (linkSide === side) this.ys[side] -= gap - 4;
      }
    } else if (shown) {
      this.cells(group, item, box, key, inside);
    }
    const height = this.ys[side] + nest - top - (shown ? 2 : 4);
    rect.setAttribute('height', height);
    this.mark(group, item, rect);
    this.places.set(key, { x, y: top, width, height, side, holders: at.holders });
    this.ys[side] = top + height + gap;
    if (unit) {
      this.units += 1;
      group.bounds = { x, y: top, width, height };
      // What changed is made at once, for the page to bring it on screen after a Step.
      if (this.marked && this.pinned < 40) {
        group.pinned = true;
        this.pinned += 1;
      }
      this.marked = markedBefore || this.marked;
    }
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
        if (markOf(element)) row.setAttribute('data-changed', markOf(element));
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
      // A fold is one narrow cell, "…", between the indices of the cells
      // around it (its range in its data-fold, and its tooltip).
      const label = element.fold ? '…' : `[${element.index}]`;
      const pointer = element.target !== undefined;
      const value = element.fold ? '' : pointer ? pointed(element) : String(element.value ?? '');
      // A pointer's cell as wide as its target's name, so that it is never broken.
      const most = Math.max(label.length, pointer ? value.length : value.length);
      const width = element.fold ? Math.min(label.length * char + 10, at.width)
        : Math.min(Math.max(narrowest, most * char + 12 + (pointer ? 10 : 0)), at.width);
      return { element, label, value, width, name: element.box, key: element.key, pointer };
    });
    if (this.arrivals.has(end)) {
      cells.push({ element: {}, label: 'end', value: '', width: 4 * char, name: `${box}[end]`, key: end, end: true });
    }
    let row = [];
    let rowWidth = 0;
    const endRow = () => {
      const arriving = row.reduce((sum, each) => sum + (this.arrivals.get(each.key) ?? 0), 0);
      const channel = { top: this.ys[side] + 2 };
      const top = channel.top + arriving * track;
      let cellX = at.x;
      let tallest = 0;
      for (const each of row) {
        const room = this.most(each.width - 10);
        const lines = each.pointer ? wrapped(each.value, room, true)
          : each.element.fold ? [] : [each.value.length > room ? `${each.value.slice(0, room - 1)}…` : each.value];
        const height = (1 + Math.max(lines.length, 1)) * line + 4;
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
    const box = shape('g', end ? { 'data-box': name } : element.fold ? { 'data-fold': element.says } : { 'data-box': name });
    const rect = shape('rect', { x, y: top, width, height }, end ? 'end' : 'box');
    if (element.fold) {
      const [first, last] = element.fold;
      const tip = shape('title');
      tip.text = `${element.says}: ${last - first + 1} element${last > first ? 's' : ''} not shown`;
      box.append(tip);
    }
    if (end) rect.setAttribute('stroke-dasharray', '3 3');
    box.append(rect, words(x + 5, top + line - 3, label, 'muted'));
    lines.forEach((text, index) => box.append(words(x + 5, top + (index + 2) * line - 3, text)));
    if (!element.fold && !end) this.mark(box, element, rect);
    if (pointer && element.target !== 'null') {
      // Out of the cell downwards, under the cells beside it, so that it crosses none of their words.
      const dot = { x: x + width - 8, y: top + (1 + lines.length) * line - 7, side: at.side, holders: at.holders, cell: true,
        below: top + height + 2 };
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
    box.bounds = { x, y, width, height };
    box.rect = box.children[0];
    this.units += 1;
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
  // box but those `own(name)` says are its own.
  clear(x1, y1, x2, y2, own) {
    // The boxes by bands of height, so that a short line looks at those near it only.
    const band = 200;
    if (!this.bands) {
      // Each band's boxes as their names and places one after the other.
      this.bands = new Map();
      this.places.forEach((place, name) => {
        for (let each = Math.floor(place.y / band); each <= Math.floor((place.y + place.height) / band); each += 1) {
          let boxes = this.bands.get(each);
          if (!boxes) this.bands.set(each, boxes = []);
          boxes.push(name, place);
        }
      });
    }
    const [leftmost, rightmost] = x1 < x2 ? [x1, x2] : [x2, x1];
    const last = Math.floor(Math.max(y1, y2) / band);
    for (let each = Math.floor(Math.min(y1, y2) / band); each <= last; each += 1) {
      const boxes = this.bands.get(each) ?? [];
      for (let at = 0; at < boxes.length; at += 2) {
        const name = boxes[at];
        const place = boxes[at + 1];
        const left = place.x + 1;
        const right = place.x + place.width - 1;
        // Clipped to the box's band of x, the line's y range meets the box's.
        const from = Math.max(leftmost, left);
        const to = Math.min(rightmost, right);
        if (from > to) continue;
        const top = place.y + 1;
        const bottom = place.y + place.height - 1;
        let low;
        let high;
        if (x2 === x1) [low, high] = y1 < y2 ? [y1, y2] : [y2, y1];
        else {
          const yFrom = y1 + ((y2 - y1) * (from - x1)) / (x2 - x1);
          const yTo = y1 + ((y2 - y1) * (to - x1)) / (x2 - x1);
          [low, high] = yFrom < yTo ? [yFrom, yTo] : [yTo, yFrom];
        }
        if (high > top && low < bottom && !own(name)) return false;
      }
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
    for (const each of routes) each.span = Math.abs(each.place.y - each.from.y);
    routes.sort((left, right) => left.span - right.span);
    // How many arrows end at each box so far, on its side and on its top, to set them apart.
    const sideEnds = new Map();
    const topEnds = new Map();
    const nearEnds = new Map();
    // The tracks taken above each box or row of cells, counted here: the
    // places are shared with the stop before and never written to.
    const tracksTaken = new Map();
    const fault = this.record.fault?.from;
    if (this.kept) this.kept.arrowsNow = new Map();
    for (const { pointer, place, from } of routes) {
      const own = (name) => name === pointer.key || name === pointer.place || from.holders.includes(name) || place.holders.includes(name);
      // The arrow's way as the numbers its path is made of (the first, its
      // kind), to tell it from the stop before's; its path and its head
      // worked out only when it is made.
      let way = null;
      let path = null;
      let tip = null;
      let corners = [from];
      // A tree's node to its child: out of the node's side, down past its
      // level, then straight to the middle of the child's top.
      const node = from.link && this.places.get(from.node);
      if (node && this.levelBottoms.has(from.node) && this.levelBottoms.has(pointer.place)) {
        const exit = { x: from.link === 'left' ? node.x - 3 : node.x + node.width + 3, y: this.levelBottoms.get(from.node) + 4 };
        const nth = topEnds.get(place) ?? 0;
        topEnds.set(place, nth + 1);
        const end = { x: place.x + place.width / 2 + nth * spread, y: place.y };
        way = [1, from.x, from.y, exit.x, exit.y, end.x, end.y];
        path = () => `M${from.x},${from.y} H${exit.x} V${exit.y} L${end.x},${end.y}`;
        tip = () => PictureDrawing.tip(exit, end);
        corners = [from, exit, end];
      }
      if (!way && this.split && from.side === 'left' && place.side === 'right') {
        const edge = this.columns.left.x + this.columns.left.width;
        const nth = (place.cell ? topEnds : sideEnds).get(place) ?? 0;
        const end = place.cell
          ? { x: place.x + 8 + nth * spread, y: place.y }
          : { x: place.x, y: place.y + 9 + nth * spread };
        if (end.x <= place.x + place.width - 4 && end.y <= place.y + place.height - 4 && this.clear(edge, from.y, end.x, end.y, own)) {
          (place.cell ? topEnds : sideEnds).set(place, nth + 1);
          way = [2, from.x, from.y, edge, end.x, end.y];
          path = () => `M${from.x},${from.y} H${edge} L${end.x},${end.y}`;
          tip = () => PictureDrawing.tip({ x: edge, y: from.y }, end);
          corners = [from, end];
        }
      }
      // A box just above or below in the same column: one short straight line, if it crosses nothing.
      if (!way && from.side === place.side && !place.cell && !from.cell) {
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
          way = [3, from.x, from.y, end.x, end.y];
          path = () => `M${from.x},${from.y} L${end.x},${end.y}`;
          tip = () => PictureDrawing.tip(from, end);
          corners = [from, end];
        }
      }
      if (!way) {
        let lanes = from.side === 'right' && place.side === 'left' ? this.columns.left.lanes : this.columns[from.side].lanes;
        if (!this.split && !this.inHeap(pointer.place) && !this.inHeap(pointer.row.box ?? pointer.row.name)) lanes = this.columns.left.near;
        // More arrows than lanes: they share them, in turn.
        const laneX = lanes.x + lanes.space * (lanes.used++ % Math.max(lanes.count ?? 1, 1));
        const nth = topEnds.get(place) ?? 0;
        topEnds.set(place, nth + 1);
        const endX = place.x + Math.min(10 + nth * spread, place.width - 4);
        // A row of cells shares its tracks; any other box has its own, just above it.
        const channel = place.channel ?? place;
        const channelTop = place.channel ? place.channel.top : place.y - this.channel(pointer.place);
        const tracksUsed = tracksTaken.get(channel) ?? 0;
        tracksTaken.set(channel, tracksUsed + 1);
        const trackY = channelTop + track * tracksUsed + track / 2;
        // A cell's arrow leaves it downwards, under the cells beside it.
        const out = from.below === undefined ? '' : ` V${from.below}`;
        way = [4, from.x, from.y, from.below, laneX, trackY, endX, place.y + 1];
        path = () => `M${from.x},${from.y}${out} H${laneX} V${trackY} H${endX} V${place.y + 1}`;
        tip = () => `M${endX},${place.y + 1} l${-head},${-head * 1.4} h${2 * head} Z`;
        corners = [from, { x: laneX, y: from.below ?? from.y }, { x: laneX, y: trackY }, { x: endX, y: place.y + 1 }];
      }
      const faulty = fault === pointer.box;
      // The same arrow as at the stop drawn before: its parts, and so its element, again.
      const same = { box: pointer.box, target: pointer.item.target, faulty, way };
      const kept = this.kept?.arrows?.get(pointer.key);
      const before = kept && sameArrow(kept.same, same) ? kept.arrow : null;
      if (before && !this.kept.arrowsTaken.has(before)) {
        this.kept.arrowsTaken.add(before);
        this.kept.arrowsNow.set(pointer.key, { same, arrow: before });
        this.units += 1;
        this.arrows.append(before);
        continue;
      }
      const arrow = shape('g', { 'data-from': pointer.box, 'data-to': pointer.item.target });
      if (faulty) arrow.setAttribute('data-fault', '');
      const dashes = pointer.item.target === 'freed' ? { 'stroke-dasharray': '6 4' } : {};
      // Its line and head made only when it is drawn.
      arrow.later = () => [shape('path', { d: path(), 'stroke-width': faulty ? 3 : 2, ...dashes }, faulty ? 'fault' : 'arrow'),
        shape('path', { d: tip() }, faulty ? 'fault-head' : 'head')];
      let [left, top, right, bottom] = [Infinity, Infinity, -Infinity, -Infinity];
      for (const { x, y } of corners) {
        if (x < left) left = x;
        if (x > right) right = x;
        if (y < top) top = y;
        if (y > bottom) bottom = y;
      }
      arrow.bounds = { x: left - 10, y: top - 10, width: right + 10 - (left - 10), height: bottom + 10 - (top - 10) };
      this.units += 1;
      this.arrows.append(arrow);
      if (this.kept) this.kept.arrowsNow.set(pointer.key, { same, arrow });
    }
  }
}
