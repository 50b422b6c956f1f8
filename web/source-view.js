// A program's source on the page: one list of its lines, one Tab stop, the
// arrow keys (and Home, End, Page Up, Page Down) moving among the lines, and
// Enter or a click choosing one for the program to run to. The line the
// program is stopped at is marked (aria-current="step") and brought into
// view. The lines are the very file the program's module was built from.

const PAGE_OF_LINES = 10;

export class SourceView {
  // source: { file, text } as the build wrote it for the program;
  // choose(line): a line has been chosen.
  constructor(container, source, { program, label, choose }) {
    this.choose = choose;
    this.list = document.createElement('ol');
    this.list.className = 'source-lines';
    this.list.id = `${program}-source-lines`;
    this.list.tabIndex = 0;
    this.list.setAttribute('role', 'listbox');
    this.list.setAttribute('aria-label', label);
    this.lines = source.text.replace(/\n$/, '').split('\n').map((text, index) => {
      const item = document.createElement('li');
      const line = index + 1;
      item.id = `${program}-line-${line}`;
      item.dataset.line = String(line);
      item.setAttribute('role', 'option');
      item.setAttribute('aria-selected', 'false');
      const number = document.createElement('span');
      number.className = 'line-number';
      number.textContent = String(line);
      // Read as "9: int main() {", the number apart from the code.
      const apart = document.createElement('span');
      apart.className = 'visually-hidden';
      apart.textContent = ': ';
      const code = document.createElement('code');
      code.textContent = text;
      item.append(number, apart, code);
      return item;
    });
    this.list.append(...this.lines);
    container.append(this.list);
    this.marked = null;
    this.selected = null;
    this.aimed = null;
    this.markedOnLeaving = -1;
    this.list.addEventListener('keydown', (event) => this.key(event));
    this.list.addEventListener('click', (event) => {
      const item = event.target.closest('li[data-line]');
      if (!item) return;
      this.select(Number(item.dataset.line));
      this.choose(Number(item.dataset.line));
    });
    // The keyboard comes in on the marked line, unless the program has not
    // moved since it left; focus alone scrolls nothing: a click's line must
    // stay where the pointer is.
    this.list.addEventListener('focus', () => {
      if (!this.selected || this.markedLine !== this.markedOnLeaving) this.select(this.markedLine || 1, false);
    });
    this.list.addEventListener('blur', () => { this.markedOnLeaving = this.markedLine; });
  }

  key(event) {
    const at = this.selected ? Number(this.selected.dataset.line) : 1;
    const moves = {
      ArrowDown: at + 1, ArrowUp: at - 1, Home: 1, End: this.lines.length,
      PageDown: at + PAGE_OF_LINES, PageUp: at - PAGE_OF_LINES,
    };
    if (event.key in moves) {
      this.select(Math.min(this.lines.length, Math.max(1, moves[event.key])));
    } else if (event.key === 'Enter' || event.key === ' ') {
      this.choose(at);
    } else {
      return;
    }
    event.preventDefault();
  }

  // The line the keyboard is on among the lines, brought into view unless `reveal` is false.
  select(line, reveal = true) {
    this.selected?.setAttribute('aria-selected', 'false');
    this.selected = this.lines[line - 1] ?? null;
    if (!this.selected) return;
    this.selected.setAttribute('aria-selected', 'true');
    this.list.setAttribute('aria-activedescendant', this.selected.id);
    if (reveal) this.reveal(this.selected);
  }

  textOf(line) {
    return this.lines[line - 1]?.querySelector('code').textContent.trim() ?? '';
  }

  get markedLine() {
    return this.marked ? Number(this.marked.dataset.line) : 0;
  }

  // Marks the line (0: none) and brings it into view.
  mark(line) {
    this.marked?.removeAttribute('aria-current');
    this.marked = this.lines[line - 1] ?? null;
    if (!this.marked) return;
    this.marked.setAttribute('aria-current', 'step');
    this.reveal(this.marked);
  }

  // Outlines the line the program runs to (0: none) until it gets there.
  aim(line) {
    this.aimed?.classList.remove('aimed');
    this.aimed = this.lines[line - 1] ?? null;
    this.aimed?.classList.add('aimed');
  }

  // Scrolls the page as little as it takes to bring the marked line into
  // sight, where the program has just stopped (on a phone the source is
  // below what was clicked): first the view, the line at its top, then the
  // page, a little room to spare. Then `also` (what changed in the picture,
  // below the source on a phone) as far as it can come without taking the
  // marked line or `keep` (what holds Step) off the screen's top; `keep`
  // stuck to the screen's top (a phone) covers what is under it, and the
  // view then shows the marked line at its foot, to leave the most room.
  follow({ keep, also } = {}) {
    if (!this.marked) return;
    const SPARE = 8;
    const view = this.list.parentElement;
    const stuck = keep && getComputedStyle(keep).position === 'sticky';
    const floor = stuck ? keep.getBoundingClientRect().bottom : 0;
    const below = (element) => element.getBoundingClientRect().bottom + SPARE - window.innerHeight;
    if (below(this.marked) > 0) view.scrollTop = Math.max(0, this.marked.offsetTop - SPARE);
    const { top } = this.marked.getBoundingClientRect();
    if (top < floor) window.scrollBy(0, top - floor - SPARE);
    else if (below(this.marked) > 0) window.scrollBy(0, below(this.marked));
    if (!also || also.getBoundingClientRect().height === 0 || below(also) <= 0) return;
    if (stuck) {
      const foot = this.marked.offsetTop + this.marked.offsetHeight + SPARE - view.clientHeight;
      if (foot > view.scrollTop) view.scrollTop = foot;
    }
    // Stuck, `keep` comes up with the page until it reaches the top, then stays there.
    const markedTop = this.marked.getBoundingClientRect().top;
    const room = (stuck ? markedTop - keep.offsetHeight : Math.min(markedTop, keep?.getBoundingClientRect().top ?? Infinity))
      - SPARE;
    const more = Math.min(below(also), room);
    if (more > 0) window.scrollBy(0, more);
  }

  // Scrolls the view (style.css gives it a height and a position) so that the
  // line is in sight, a third of the way down when it has to move.
  reveal(item) {
    const view = this.list.parentElement;
    const top = item.offsetTop;
    if (top < view.scrollTop || top + item.offsetHeight > view.scrollTop + view.clientHeight) {
      view.scrollTop = Math.max(0, top - view.clientHeight / 3);
    }
  }
}
