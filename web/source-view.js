// A program's source on the page, one element per line, with the line a
// stop is at marked (aria-current="step") and brought into view. Its lines
// are the very file the program's module was built from, and a stop's line
// comes from the module's own line table: the places in the module of the
// calls under way, mapped to the file's lines at build time.
'use strict';

class SourceView {
  // source: { file, text, places } as the build wrote it for the program.
  constructor(container, source) {
    this.source = source;
    this.list = document.createElement('ol');
    this.list.className = 'source-lines';
    this.lines = source.text.replace(/\n$/, '').split('\n').map((text, index) => {
      const item = document.createElement('li');
      item.dataset.line = String(index + 1);
      const number = document.createElement('span');
      number.className = 'line-number';
      number.setAttribute('aria-hidden', 'true');
      number.textContent = String(index + 1);
      const code = document.createElement('code');
      code.textContent = text;
      item.append(number, code);
      return item;
    });
    this.list.append(...this.lines);
    container.append(this.list);
    this.marked = null;
  }

  // The line of the program's own file that the innermost of these places
  // in the module falls on, or 0 when none is the program's.
  lineOf(places) {
    const table = this.source.places;
    for (const place of places) {
      let low = 0;
      let high = table.length - 1;
      let found = -1;
      while (low <= high) {
        const middle = (low + high) >> 1;
        if (table[middle][0] <= place) {
          found = middle;
          low = middle + 1;
        } else {
          high = middle - 1;
        }
      }
      if (found >= 0 && table[found][1] > 0) return table[found][1];
    }
    return 0;
  }

  textOf(line) {
    return this.lines[line - 1]?.querySelector('code').textContent.trim() ?? '';
  }

  // Marks the line (0: none) and scrolls it into the view's sight.
  mark(line) {
    this.marked?.removeAttribute('aria-current');
    this.marked = this.lines[line - 1] ?? null;
    if (!this.marked) return;
    this.marked.setAttribute('aria-current', 'step');
    // The view scrolls on its own (style.css gives it a height and a position).
    const view = this.list.parentElement;
    const top = this.marked.offsetTop;
    if (top < view.scrollTop || top + this.marked.offsetHeight > view.scrollTop + view.clientHeight) {
      view.scrollTop = Math.max(0, top - view.clientHeight / 3);
    }
  }
}
