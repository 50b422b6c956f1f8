// Fill in this stop: the picture of the stop shown drawn again with every
// value blanked and no arrow, a field in each value's box and a choice of
// target in each pointer's (or a click on the pointer's box, then on its
// target); the panel's values and the line's effect hidden meanwhile.
// Check marks each box and each arrow right or wrong, leniently
// (exercise-answers.js); Show the answer draws the picture as it is.
// Leaving the stop (Step, Back, Forward) ends filling in.

import { MemoryPicture } from './memory-picture.js';
import { Snapshot } from './snapshot.js';
import { Answers } from './exercise-answers.js';
import { Predict } from './exercise-predict.js';

const SVG_NS = 'http://www.w3.org/2000/svg';
const HTML_NS = 'http://www.w3.org/1999/xhtml';
// Each blank drawn as a marker of its own, 10 characters wide (the room a
// field takes), then replaced by its field: ⟦3⟧▢▢▢▢▢▢▢.
const marker = (index) => `⟦${index}⟧`.padEnd(10, '▢');
const MARKED = /⟦(\d+)⟧/;
const FIELD = { width: 80, height: 18 };

const ELSEWHERE = { null: 'null', freed: 'a block given back', unknown: 'outside the program\'s memory' };

// The rows of a stop with each value blanked: { rows, blanks }, each blank
// { box, kind: 'value' | 'pointer', truth }.
function blanked(rows) {
  const blanks = [];
  const leaf = (item) => Snapshot.isText(item) || ![...(item.members ?? []), ...(item.elements ?? [])].some((each) => each.box);
  const copy = (item, row) => {
    if (item.fold) return item;
    const made = { ...item };
    const box = item.box ?? item.name;
    if (item.target !== undefined) {
      blanks.push({ box, kind: 'pointer', truth: item.target, item });
      made.target = marker(blanks.length - 1);
      made.says = '';
      // No ghost of a block given back either: it would say which pointers dangle.
      delete made.gone;
    } else if (leaf(item) && !(row.block && item === row) && row.group !== 'text') {
      blanks.push({ box, kind: 'value', truth: String(item.heard ?? item.value ?? ''), item });
      made.value = marker(blanks.length - 1);
      made.heard = made.value;
      delete made.members;
    }
    if (made.members) made.members = made.members.map((each) => copy(each, row));
    if (made.elements) made.elements = made.elements.map((each) => copy(each, row));
    return made;
  };
  const copied = rows.filter((row) => row.group !== 'freed').map((row) => copy(row, row));
  return { rows: copied, blanks };
}

export class Fill {
  constructor({ controls, stepper, section }) {
    Object.assign(this, { controls, stepper, section });
    this.filling = null;  // { record, blanks, fields } while a stop is filled in
    this.pending = 0;  // the stop a link names, to fill in once it is shown
    this.shown = null;
    const { program } = controls;
    this.element = document.createElement('div');
    this.element.className = 'exercise-fill';
    this.element.id = `${program}-fill-in`;
    this.element.hidden = true;
    this.said = Object.assign(document.createElement('p'), { className: 'visually-hidden fill-said' });
    this.said.setAttribute('aria-live', 'polite');
    const memory = document.getElementById(`${program}-memory`);
    memory.querySelector('h3').after(this.element, this.said);
    stepper.viewers.push((record) => this.showing(record));
  }

  showing(record) {
    this.shown = record;
    if (this.filling && record !== this.filling.record) this.end();
    if (record && this.pending > 0 && record.number === this.pending) {
      this.pending = 0;
      this.start(record);
    }
  }

  // Fills in the stop shown; `number`: the stop a link names, now if it is shown, else once it is.
  begin(number = 0) {
    const shown = this.shown ?? this.controls.navigation?.shown ?? null;
    if (number > 0 && shown?.number !== number) {
      this.pending = number;
      return;
    }
    if (!shown) {
      this.controls.say(`Step ${this.controls.name} to a stop first, then fill it in.`, { asIs: true });
      return;
    }
    this.start(shown);
  }

  start(record) {
    if (this.filling) this.end();
    const { program, name } = this.controls;
    const { rows, blanks } = blanked(record.rows);
    const width = Math.max(240, Math.min(760, this.element.parentElement.clientWidth || 760));
    const svg = MemoryPicture.draw({ ...record, rows, fault: null }, { width, program: name });
    svg.setAttribute('role', 'group');
    svg.setAttribute('aria-label', `${name}'s memory at stop ${record.number}, to fill in`);
    svg.removeAttribute('data-memory-picture');
    // Every box the stop has, and null, a block given back, outside: the same for every pointer, so that no choice is a hint.
    const choices = Predict.choices(record, record);
    const fields = [];
    let armed = null;
    for (const text of [...svg.querySelectorAll('text')]) {
      const found = MARKED.exec(text.textContent);
      if (!found) {
        if (/^▢+$/.test(text.textContent)) text.remove();
        continue;
      }
      const blank = blanks[Number(found[1])];
      const x = Number(text.getAttribute('x'));
      const y = Number(text.getAttribute('y'));
      const holder = document.createElementNS(SVG_NS, 'foreignObject');
      Object.entries({ x, y: y - 13, width: FIELD.width + (blank.kind === 'pointer' ? 56 : 0), height: FIELD.height })
        .forEach(([key, value]) => holder.setAttribute(key, String(value)));
      let field;
      const spoken = Snapshot.spoken(blank.box);
      if (blank.kind === 'pointer') {
        field = document.createElementNS(HTML_NS, 'select');
        field.dataset.fillTarget = blank.box;
        field.setAttribute('aria-label', `Where ${spoken} points`);
        field.append(new Option('?', ''), ...choices.map((target) => new Option(ELSEWHERE[target] ?? target, target)));
      } else {
        field = document.createElementNS(HTML_NS, 'input');
        field.type = 'text';
        field.autocomplete = 'off';
        field.spellcheck = false;
        field.dataset.fill = blank.box;
        field.setAttribute('aria-label', `Value of ${spoken}`);
      }
      field.className = 'fill-field';
      holder.append(field);
      text.replaceWith(holder);
      fields.push({ blank, field });
    }
    // A click on a pointer's box arms it; the next click on a box makes that box its target.
    svg.addEventListener('click', (event) => {
      if (event.target.closest('select, input')) return;
      const box = event.target.closest('[data-box]');
      if (!box) return;
      const own = [...box.querySelectorAll('select[data-fill-target]')].find((select) => select.closest('[data-box]') === box);
      if (own) {
        armed = own;
        this.said.textContent = `${Snapshot.spoken(own.dataset.fillTarget)} chosen: now click the box it points to.`;
        return;
      }
      if (!armed) return;
      const target = box.dataset.box;
      if (![...armed.options].some((option) => option.value === target)) armed.append(new Option(target, target));
      armed.value = target;
      this.said.textContent = `${Snapshot.spoken(armed.dataset.fillTarget)} points to ${Snapshot.spoken(target)}.`;
      armed = null;
    });
    const heading = Object.assign(document.createElement('h4'), {
      textContent: `Fill in stop ${record.number}: type each value in its box, and choose where each pointer points`,
    });
    const check = Object.assign(document.createElement('button'), { type: 'button', textContent: 'Check' });
    const show = Object.assign(document.createElement('button'), { type: 'button', textContent: 'Show the answer' });
    const result = Object.assign(document.createElement('p'), { className: 'fill-result' });
    result.dataset.fillResult = '';
    result.hidden = true;
    check.addEventListener('click', () => this.check());
    show.addEventListener('click', () => this.end());
    const picture = document.createElement('div');
    picture.className = 'memory-picture exercise-blank';
    picture.append(svg);
    this.element.replaceChildren(heading, picture, Object.assign(document.createElement('p'), { className: 'exercise-buttons' }),
      result);
    this.element.querySelector('.exercise-buttons').append(check, ' ', show);
    this.element.hidden = false;
    this.section.classList.add('exercise-filling');
    this.filling = { record, blanks, fields, result };
    this.controls.navigation?.link.exerciseIs('fill');
    this.said.textContent = `Filling in stop ${record.number}: ${fields.length} boxes to fill in.`;
    (fields[0]?.field ?? check).focus({ preventScroll: true });
  }

  // Each box and each arrow marked right or wrong.
  check() {
    const { fields, result } = this.filling;
    let right = 0;
    const wrong = [];
    for (const { blank, field } of fields) {
      // A value may be given as its text (a string's) or whole, as the panel reads it.
      const correct = blank.kind === 'pointer' ? Answers.sameTarget(field.value, blank.truth)
        : Answers.sameValue(field.value, blank.truth) || Answers.sameValue(field.value, blank.item.value);
      field.dataset.verdict = correct ? 'right' : 'wrong';
      field.setAttribute('aria-invalid', String(!correct));
      if (correct) right += 1;
      else wrong.push(blank.kind === 'pointer' ? `where ${Snapshot.spoken(blank.box)} points` : Snapshot.spoken(blank.box));
    }
    result.textContent = `${right} of ${fields.length} right${wrong.length > 0 ? `; not right: ${wrong.join(', ')}` : ''}.`;
    result.dataset.fillResult = `${right} of ${fields.length}`;
    result.hidden = false;
    this.said.textContent = result.textContent;
  }

  // The picture as it is, and the panel again.
  end() {
    this.filling = null;
    this.element.hidden = true;
    this.element.replaceChildren();
    this.section.classList.remove('exercise-filling');
    const link = this.controls.navigation?.link;
    link?.exerciseIs(link.mode === 'fill' ? (this.predicting?.() ? 'predict' : null) : link.mode);
  }
}
