// A program's source on the page: one list of its lines, one Tab stop, the
// arrow keys (and Home, End, Page Up, Page Down) moving among the lines, and
// Enter or a click choosing one for the program to run to. The line the
// program is stopped at is marked (aria-current="step") and brought into
// view. The lines are the very files the program's module was built from;
// of a program of several files the one the program is stopped in is shown
// in the list, its name the heading's, and a list of the files shows any other.

const PAGE_OF_LINES = 10;

export class SourceView {
  // source: { file, text, others } as the build wrote it for the program:
  // its first file, and its other files ([{ file, text }]) where it has
  // several, one shown at a time in the one list, chosen in a list of the
  // files; choose(line, file): a line of a file has been chosen.
  constructor(container, source, { program, label, choose }) {
    this.choose = choose;
    this.program = program;
    const files = [{ file: source.file, text: source.text }, ...(source.others ?? [])];
    this.files = files.map(({ file, text }, index) => {
      const prefix = index === 0 ? program : `${program}-${index + 1}`;
      const lines = text.replace(/\n$/, '').split('\n').map((code, at) => SourceView.lineItem(prefix, at + 1, code));
      return { file, lines, label: index === 0 ? label : label.replace(files[0].file, file) };
    });
    this.list = document.createElement('ol');
    this.list.className = 'source-lines';
    this.list.id = `${program}-source-lines`;
    this.list.tabIndex = 0;
    this.list.setAttribute('role', 'listbox');
    this.shown = this.files[0];
    this.list.setAttribute('aria-label', this.shown.label);
    this.list.append(...this.shown.lines);
    container.append(this.list);
    this.heading = document.getElementById(`${program}-source-heading`);
    // After the lines, in reading and Tab order: the lines come first.
    if (this.files.length > 1) container.after(this.filePicker());
    this.marked = null;
    this.selected = null;
    this.aimed = null;
    this.markedOnLeaving = -1;
    this.list.addEventListener('keydown', (event) => this.key(event));
    this.list.addEventListener('click', (event) => {
      const item = event.target.closest('li[data-line]');
      if (!item) return;
      this.select(Number(item.dataset.line));
      this.choose(Number(item.dataset.line), this.shown.file);
    });
    // The keyboard comes in on the marked line, unless the program has not
    // moved since it left; focus alone scrolls nothing: a click's line must
    // stay where the pointer is.
    this.list.addEventListener('focus', () => {
      const marked = this.marked && this.lines.includes(this.marked) ? this.markedLine : 0;
      if (!this.selected || this.markedLine !== this.markedOnLeaving) this.select(marked || 1, false);
    });
    this.list.addEventListener('blur', () => { this.markedOnLeaving = this.markedLine; });
  }

  // One line of a file: read as "9: int main() {", the number apart from the code.
  static lineItem(prefix, line, text) {
    const item = document.createElement('li');
    item.id = `${prefix}-line-${line}`;
    item.dataset.line = String(line);
    item.setAttribute('role', 'option');
    item.setAttribute('aria-selected', 'false');
    const number = document.createElement('span');
    number.className = 'line-number';
    number.textContent = String(line);
    const apart = document.createElement('span');
    apart.className = 'visually-hidden';
    apart.textContent = ': ';
    const code = document.createElement('code');
    code.textContent = text;
    item.append(number, apart, code);
    return item;
  }

  // The list of the program's files, the one shown chosen: a select, by keyboard too.
  filePicker() {
    const picker = document.createElement('p');
    picker.className = 'source-files';
    const select = document.createElement('select');
    select.id = `${this.program}-source-file`;
    select.append(...this.files.map(({ file }, index) => Object.assign(document.createElement('option'),
      { value: String(index), textContent: file })));
    const label = Object.assign(document.createElement('label'), { htmlFor: select.id, textContent: 'File shown ' });
    select.addEventListener('change', () => this.showFile(this.files[Number(select.value)].file));
    picker.append(label, select);
    this.picker = select;
    return picker;
  }

  // The file of that name shown (the first when there is none such).
  showFile(file) {
    const shown = this.fileNamed(file) ?? this.files[0];
    if (shown === this.shown) return;
    this.shown = shown;
    this.list.replaceChildren(...shown.lines);
    this.list.setAttribute('aria-label', shown.label);
    this.list.removeAttribute('aria-activedescendant');
    if (this.picker) this.picker.value = String(this.files.indexOf(shown));
    if (this.heading) this.heading.textContent = shown.file;
    this.selected?.setAttribute('aria-selected', 'false');
    this.selected = null;
  }

  fileNamed(file) {
    return this.files.find((each) => each.file === file) ?? null;
  }

  // The shown file's lines.
  get lines() {
    return this.shown.lines;
  }

  // The program's first file's name.
  get firstFile() {
    return this.files[0].file;
  }

  // The lines of a file (the first when not given).
  linesOf(file) {
    return (file ? this.fileNamed(file) : this.files[0])?.lines ?? [];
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
      this.choose(at, this.shown.file);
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

  textOf(line, file) {
    return this.linesOf(file)[line - 1]?.querySelector('code').textContent.trim() ?? '';
  }

  get markedLine() {
    return this.marked ? Number(this.marked.dataset.line) : 0;
  }

  // Marks the line of `file` (the first when not given; line 0: none),
  // showing its file, and brings it into view unless `reveal` is false
  // (revealMarked, once the rest of the page has changed, lays it out once).
  mark(line, file, { reveal = true } = {}) {
    this.marked?.removeAttribute('aria-current');
    this.marked = this.linesOf(file)[line - 1] ?? null;
    if (!this.marked) return;
    this.showFile(file ?? this.firstFile);
    this.marked.setAttribute('aria-current', 'step');
    if (reveal) this.reveal(this.marked);
  }

  revealMarked() {
    if (this.marked) this.reveal(this.marked);
  }

  // Outlines the line of `file` the program runs to (0: none) until it gets there.
  aim(line, file) {
    this.aimed?.classList.remove('aimed');
    this.aimed = this.linesOf(file)[line - 1] ?? null;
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
