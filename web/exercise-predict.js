// Predict, then Step: while it is on, each Step runs the next line but shows
// nothing of its result until the learner has said what the line does. The
// questions come from what the line did (line-effect.js: the stop after it
// against the stop before): where each pointer it aimed elsewhere now
// points, what each value it changed now holds, what it wrote; the most
// telling first, three at most. A line asks once in a run; a line that
// waited for input, or that changed none of these, just steps. Check marks
// each answer (a wrong one beside the truth and why), Show me gives it; then
// the stop is shown. The score is the run's.

import { LineEffect } from './line-effect.js';
import { MemoryPicture } from './memory-picture.js';
import { Snapshot } from './snapshot.js';
import { Answers } from './exercise-answers.js';

const MOST_QUESTIONS = 3;

// A box's name as a question says it: code for the program's own names, words for heap blocks and literals.
const named = (box) => {
  const spoken = Snapshot.spoken(box);
  return spoken === box ? { code: box } : { words: spoken };
};
const ELSEWHERE = { null: 'null (points nowhere)', freed: 'a block given back', unknown: 'outside the program\'s memory' };
const choiceLabel = (target) => ELSEWHERE[target] ?? Snapshot.spoken(target);

function element(tag, attributes = {}, ...content) {
  const made = document.createElement(tag);
  for (const [name, value] of Object.entries(attributes)) {
    if (name === 'className') made.className = value;
    else made.setAttribute(name, value);
  }
  made.append(...content.filter((each) => each !== null && each !== undefined));
  return made;
}

// "`a`" as a <code>, "heap block 1" as words.
const nameOf = (box) => {
  const { code, words } = named(box);
  return code ? element('code', {}, code) : words;
};

export class Predict {
  // controls: the program's (program-controls.js); stepper: its stepper; section: its part of the page.
  constructor({ controls, stepper, section }) {
    Object.assign(this, { controls, stepper, section });
    this.on = false;
    this.records = null;  // the run the lines asked and the score are of
    this.asked = new Set();
    this.score = { right: 0, total: 0 };
    this.asking = null;  // { before, after, questions } while a line's questions wait for answers
    this.lastStopped = 0;
    this.waitsThen = 0;
    const { program } = controls;
    this.element = element('div', { className: 'exercise-questions', id: `${program}-questions` });
    this.element.hidden = true;
    this.scoreElement = element('p', { className: 'exercise-score', 'data-score': '', 'aria-live': 'polite' });
    this.scoreElement.hidden = true;
    this.said = element('p', { className: 'visually-hidden exercise-said', 'aria-live': 'assertive' });
    // In the memory panel, above the picture, wherever the panel stands (page.js moves it on a narrow screen).
    const memory = document.getElementById(`${program}-memory`);
    memory.querySelector('h3').after(this.element, this.scoreElement, this.said);
    stepper.viewers.push((record, announce) => this.shown(record, announce));
  }

  turn(on) {
    this.on = on;
    const link = this.controls.navigation?.link;
    if (link && link.mode !== 'fill') link.exerciseIs(on ? 'predict' : null);
    if (!on && this.asking) this.reveal();
  }

  // A stop shown. A new stop the program stopped at right after the one
  // before, with predicting on: its line's questions, if it has any.
  shown(record, announce) {
    if (this.stepper.records !== this.records) {
      Object.assign(this, { records: this.stepper.records, asked: new Set(), score: { right: 0, total: 0 }, lastStopped: 0 });
      this.showScore();
    }
    if (this.asking && record !== this.asking.after) this.reveal();
    if (!this.asking && !this.element.hidden && record !== this.keptFor) this.reveal();
    if (!record || !announce) return;
    const before = this.stepper.records[record.number - 2];
    const single = record.number === this.lastStopped + 1 && this.controls.waits === this.waitsThen;
    this.lastStopped = record.number;
    this.waitsThen = this.controls.waits;
    if (!this.on || !single || !before || this.asked.has(before.line) || record.fault) return;
    const text = this.stepper.sourceView.textOf(before.line);
    const facts = LineEffect.changes(before, record, text);
    const questions = Predict.questions(facts);
    if (questions.length === 0) return;
    this.asked.add(before.line);
    this.ask({ before, after: record, facts, questions });
  }

  // What to ask of a line's facts: its pointers, then its values, then what it wrote.
  static questions(facts) {
    const asked = [
      ...facts.pointers.map((pointer) => ({ kind: 'pointer', about: pointer.box, truth: pointer.target, fact: pointer })),
      ...facts.values.map((value) => ({ kind: 'value', about: value.box, truth: value.value, fact: value })),
    ];
    if (facts.written) asked.push({ kind: 'output', about: 'output', truth: facts.written });
    return asked.slice(0, MOST_QUESTIONS);
  }

  ask({ before, after, facts, questions }) {
    const { program } = this.controls;
    const text = facts.text;
    this.asking = { before, after, facts, questions };
    this.section.classList.add('exercise-asking');
    const heading = element('h3', { id: `${program}-questions-heading` }, 'Predict: what will ', element('code', {}, text), ' do?');
    const form = element('form', { 'aria-labelledby': heading.id, novalidate: '' });
    const picture = MemoryPicture.draw(before, { width: Math.min(760, Math.max(240, this.element.parentElement.clientWidth - 26 || 760)),
      program: this.controls.name });
    const drawing = element('div', { className: 'memory-picture exercise-before' },
      element('p', { className: 'hint' }, `The memory before the line runs (stop ${before.number}).`
        + (questions.some((each) => each.kind === 'pointer') ? ' A click on a box chooses it as the pointer\'s target.' : '')));
    drawing.append(picture);
    let chooser = null;  // the pointer question a click on a box answers
    questions.forEach((question, index) => {
      const id = `${program}-question-${index + 1}`;
      const box = element('div', { className: 'exercise-question', 'data-question': '', 'data-about': question.about });
      const label = element('label', { for: id }, ...Predict.asking(question, text));
      let field;
      if (question.kind === 'pointer') {
        field = element('select', { id });
        field.append(element('option', { value: '' }, 'Choose…'),
          ...Predict.choices(before, after).map((target) => element('option', { value: target }, choiceLabel(target))));
        field.addEventListener('focus', () => { chooser = field; });
        chooser ??= field;
      } else {
        field = element('input', { id, type: 'text', autocomplete: 'off', spellcheck: 'false' });
      }
      field.dataset.answer = '';
      const verdict = element('p', { className: 'exercise-verdict', id: `${id}-verdict` });
      verdict.hidden = true;
      field.setAttribute('aria-describedby', verdict.id);
      box.append(label, ' ', field, verdict);
      question.element = box;
      question.field = field;
      question.verdict = verdict;
      form.append(box);
    });
    picture.addEventListener('click', (event) => {
      const target = event.target.closest?.('[data-box]')?.dataset.box;
      if (!chooser || !target) return;
      if (![...chooser.options].some((option) => option.value === target)) chooser.append(element('option', { value: target }, choiceLabel(target)));
      chooser.value = target;
      chooser.focus();
    });
    const check = element('button', { type: 'submit' }, 'Check');
    const show = element('button', { type: 'button' }, 'Show me');
    const buttons = element('p', { className: 'exercise-buttons' }, check, ' ', show);
    form.append(buttons);
    form.addEventListener('submit', (event) => {
      event.preventDefault();
      this.check(false);
    });
    show.addEventListener('click', () => this.check(true));
    this.asking.buttons = buttons;
    // The questions first, the picture to answer from under them.
    this.element.replaceChildren(heading, form, drawing);
    this.element.hidden = false;
    this.said.textContent = `${questions.length === 1 ? 'A question' : `${questions.length} questions`} before the stop is shown: `
      + `${questions.map((each) => each.element.querySelector('label').textContent).join(' ')}`;
    questions[0].field.focus({ preventScroll: true });
    heading.scrollIntoView({ block: 'nearest' });
  }

  // The question's words: "What does `a` hold after `*b = 90;`?"
  static asking({ kind, about }, text) {
    const line = element('code', {}, text);
    if (kind === 'pointer') return ['Where does ', nameOf(about), ' point after ', line, '?'];
    if (kind === 'value') return ['What does ', nameOf(about), ' hold after ', line, '?'];
    return ['What does this line write?'];
  }

  // What a pointer may be said to point at: each box the picture before the
  // line shows and each the stop after it has (a block just handed out),
  // null, a block given back, outside.
  static choices(before, after) {
    const boxes = [];
    const walk = (item) => {
      const box = item.box ?? item.name;
      if (box && item.group !== 'freed') boxes.push(box);
      for (const each of [...(item.members ?? []), ...(item.elements ?? [])]) if (each.box) walk(each);
    };
    for (const row of [...before.rows, ...after.rows]) walk(row);
    return [...new Set([...boxes, 'null', 'freed', 'unknown'])];
  }

  // Check (or, `show`, Show me): each answer marked, or given; the stop shown.
  check(show) {
    const { facts, questions, buttons } = this.asking;
    let right = 0;
    for (const question of questions) {
      const answer = question.field.value;
      const correct = !show && Predict.correct(question, answer);
      if (!show) {
        question.element.dataset.verdict = correct ? 'right' : 'wrong';
        right += correct ? 1 : 0;
      } else {
        question.element.dataset.verdict = 'shown';
      }
      question.verdict.textContent = show ? `The answer: ${Predict.truthWords(question, facts)}.`
        : correct ? `Right: ${Predict.truthWords(question, facts)}.` : Predict.why(question, answer, facts);
      question.verdict.hidden = false;
      question.field.disabled = true;
    }
    if (!show) {
      this.score.right += right;
      this.score.total += questions.length;
    }
    buttons.remove();
    this.showScore();
    this.said.textContent = [...questions.map((each) => each.verdict.textContent), show ? '' : this.scoreElement.textContent]
      .filter(Boolean).join(' ');
    this.reveal({ keep: true });
    this.controls.stepButton.focus({ preventScroll: true });
  }

  static correct({ kind, truth }, answer) {
    if (kind === 'pointer') return Answers.sameTarget(answer, truth);
    if (kind === 'output') return Answers.sameOutput(answer, truth);
    return Answers.sameValue(answer, truth);
  }

  // The truth in words: "a now holds 90", "b now points to a", "the line wrote "…"".
  static truthWords({ kind, fact, truth }) {
    if (kind === 'pointer') return fact.target === 'null' ? `${fact.name} is now null` : `${fact.name} now ${fact.says}`;
    if (kind === 'value') return `${fact.name} now holds ${fact.value}`;
    return `the line wrote "${String(truth).replace(/\r?\n$/, '')}"`;
  }

  // A wrong answer beside the truth, and why: "You said 45. a now holds 90:
  // `*b = 90;` stored 90 through b, and b points to a."
  static why(question, answer, facts) {
    const said = answer.trim() === '' ? 'You gave no answer.' : `You said ${question.kind === 'pointer' ? choiceLabel(answer) : answer}.`;
    const line = `\`${facts.text}\``;
    const { kind, fact } = question;
    if (kind === 'value') {
      const how = fact.through ? `stored ${fact.value} through ${fact.through}, and ${fact.through} points to ${fact.name}`
        : `stored ${fact.value} in ${fact.name}`;
      return `${said} ${fact.name} now holds ${fact.value}: ${line} ${how}.`;
    }
    if (kind === 'pointer') {
      const was = fact.was === null ? '' : fact.was === 'null' ? '; it was null' : `; it ${LineEffect.past(fact.wasSays)}`;
      return `${said} ${Predict.truthWords(question, facts)}: ${line} made it so${was}.`;
    }
    return `${said} ${Predict.truthWords(question, facts).replace(/^t/, 'T')}.`;
  }

  showScore() {
    const { right, total } = this.score;
    this.scoreElement.hidden = total === 0;
    this.scoreElement.dataset.score = `${right} of ${total}`;
    this.scoreElement.textContent = `Predictions this run: ${right} of ${total} right`;
  }

  // The stop shown as it is; `keep`: the questions stay, marked, until the next stop.
  reveal({ keep = false } = {}) {
    this.section.classList.remove('exercise-asking');
    if (!keep) {
      this.element.hidden = true;
      this.element.replaceChildren();
    } else {
      this.element.querySelector('.exercise-before')?.remove();
      this.keptFor = this.asking?.after ?? null;
    }
    this.asking = null;
  }
}
