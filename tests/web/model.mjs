// The model of memory a stop is read into (snapshot.js), as the tests of
// what it holds read it: the record each panel shows, kept from a first Step
// on, each row, member and element by its box; a program run or stepped to
// the stop to look at.
import assert from 'node:assert/strict';
import { clickLine, programNamed, statusOf, waitFor } from './browser.mjs';

// The number of the first line of `text` that matches `pattern`.
export const lineOf = (text, pattern) => {
  const index = text.split('\n').findIndex((line) => pattern.test(line));
  assert.ok(index >= 0, `no line matches ${pattern}`);
  return index + 1;
};

// The program's source as the page shows it.
export const sourceOf = (page, program) => page.evaluate((program) => window.programSources[program].text, program);

// Keeps the record each panel shows last (window.shown[program]), from a
// first Step on, which loads the page's stepping scripts.
export async function keepShown(page, program) {
  await page.click(`#step-${program}`);
  await waitFor(`${program}'s first stop`, () => statusOf(page, program), (status) => status.includes(' stopped at line '));
  await page.evaluate(() => {
    if (window.shown) return;
    window.shown = {};
    const { MemoryPanel } = window.steppingCode;
    const { show } = MemoryPanel.prototype;
    MemoryPanel.prototype.show = function showAndKeep(record, announce) {
      window.shown[this.program] = record;
      return show.call(this, record, announce);
    };
  });
}

// The model of the stop shown: each row and, at any depth, each member and
// element as { box, value, target, says, changed, fresh, held, group, type
// (its name), base, count, capacity, gone, inside } (`inside` the boxes or
// folds listed within it), by box; and the panel's
// own text of each item, by its data-name.
export function modelOf(page, program) {
  return page.evaluate((program) => {
    const record = window.shown[program];
    const things = {};
    const walk = (thing) => {
      const inside = [...(thing.members ?? []), ...(thing.elements ?? [])];
      things[thing.box] = {
        box: thing.box, value: thing.value, target: thing.target, says: thing.says, changed: thing.changed,
        fresh: thing.fresh, held: thing.held, group: thing.group, index: thing.index, type: thing.type?.name ?? thing.type,
        base: thing.base ?? false, count: thing.count, capacity: thing.capacity,
        gone: Array.isArray(thing.gone) ? thing.gone.map(({ number, fresh }) => ({ number, fresh })) : undefined,
        inside: inside.map((each) => each.box ?? each.says),
      };
      for (const each of inside) if (each.box) walk(each);
    };
    for (const row of record.rows) walk(row);
    const panel = Object.fromEntries([...document.querySelectorAll(`#${program}-memory li[data-name]`)].map((item) => [
      item.dataset.name,
      [...item.childNodes].filter((node) => node.nodeName !== 'UL').map((node) => node.textContent).join(''),
    ]));
    const folds = [...document.querySelectorAll(`#${program}-memory li.fold`)].map((item) => item.textContent);
    return { number: record.number, line: record.line, things, panel, folds,
      announced: document.querySelector(`#${program}-memory [aria-live]`).textContent };
  }, program);
}

// Runs on to `line` (a click on it in the source); the model there.
export async function runTo(page, program, line) {
  await clickLine(page, program, line);
  await waitFor(`${program} to stop at line ${line}`, () => statusOf(page, program),
    (status) => status.startsWith(`${programNamed(program).title} stopped at line ${line}:`));
  return modelOf(page, program);
}

// One Step; the model at the stop it reaches.
export async function step(page, program) {
  const before = await page.evaluate((program) => window.shown[program]?.number ?? 0, program);
  await page.click(`#step-${program}`);
  await waitFor(`${program} to stop after stop ${before}`, () => page.evaluate((program) => ({
    number: window.shown[program]?.number ?? 0, status: document.getElementById(`${program}-status`).textContent,
  }), program), (now) => now.number > before && now.status.includes(' stopped at line '));
  return modelOf(page, program);
}

// Looks back at stop `number` of the loop folded in the stops list; the model there.
export async function lookBack(page, program, number) {
  await page.$eval(`#${program}-stops li.loop input`, (field, value) => {
    field.value = String(value);
    field.dispatchEvent(new Event('change'));
  }, number);
  await waitFor(`stop ${number} shown`, () => page.evaluate((program) => window.shown[program].number, program),
    (shown) => shown === number);
  return modelOf(page, program);
}

// Runs on to `line`, through the program's wait for a line on the way: it
// types `typed` in its terminal when the program asks for it; the model there.
export async function runToThroughWait(page, program, line, typed) {
  const { title } = programNamed(program);
  await clickLine(page, program, line);
  await waitFor(`${program} to wait for a line`, () => statusOf(page, program),
    (status) => status.startsWith(`${title} is waiting for a line`));
  await page.focus(`[data-program="${program}"] textarea`);
  await page.keyboard.type(typed);
  await page.keyboard.press('Enter');
  await waitFor(`${program} to stop at line ${line}`, () => statusOf(page, program),
    (status) => status.startsWith(`${title} stopped at line ${line}:`));
  return modelOf(page, program);
}

// What the picture of the stop shown draws: each box's name, its mark
// (data-changed) and its text (its parts' too), each ghost's block and
// mark, each arrow's ends.
export function pictureOf(page, program) {
  return page.evaluate((program) => {
    const svg = document.querySelector(`#${program}-memory svg[data-memory-picture]`);
    return {
      boxes: [...svg.querySelectorAll('[data-box]')].map((box) => ({ box: box.dataset.box, mark: box.dataset.changed ?? null,
        block: box.dataset.block ?? null, text: box.textContent })),
      arrows: [...svg.querySelectorAll('[data-from]')].map((arrow) => `${arrow.dataset.from} -> ${arrow.dataset.to}`),
    };
  }, program);
}
