// The model of memory a stop is read into, as the page shows it: each heap
// block read as the object it holds through any chain of pointers (a list of
// nodes, each with its value and next), a nested structure's pointer to an
// element, local and 2-D arrays shown as their first elements, their last,
// those pointed at and those changed, the rest folded; one past the end, a
// string literal, a pointer to a pointer, a dangling pointer into a ghost;
// the fill loop's element marked changed at each pass, looked back at too.
import { describe, test } from 'node:test';
import assert from 'node:assert/strict';
import { existsSync } from 'node:fs';
import { join } from 'node:path';
import { VARIANTS, assertStayedHome, clickLine, openPage, runToItsEnd, waitFor } from './browser.mjs';

const lineOf = (text, pattern) => {
  const index = text.split('\n').findIndex((line) => pattern.test(line));
  assert.ok(index >= 0, `no line matches ${pattern}`);
  return index + 1;
};

const statusOf = (page, program) => page.$eval(`#${program}-status`, (status) => status.textContent);

// Keeps the record each panel shows last (window.shown[program]), from a
// first Step on, which loads the page's stepping scripts.
async function keepShown(page, program) {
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
// element as { box, value, target, says, changed, fresh, held, group, inside }
// (`inside` the boxes or folds listed within it), by box; and the panel's
// own text of each item, by its data-name.
function modelOf(page, program) {
  return page.evaluate((program) => {
    const record = window.shown[program];
    const things = {};
    const walk = (thing) => {
      const inside = [...(thing.members ?? []), ...(thing.elements ?? [])];
      things[thing.box] = {
        box: thing.box, value: thing.value, target: thing.target, says: thing.says, changed: thing.changed,
        fresh: thing.fresh, held: thing.held, group: thing.group, index: thing.index,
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

const Name = (program) => program[0].toUpperCase() + program.slice(1);

// Runs on to `line` (a click on it in the source); the model there.
async function runTo(page, program, line) {
  await clickLine(page, program, line);
  await waitFor(`${program} to stop at line ${line}`, () => statusOf(page, program),
    (status) => status.startsWith(`${Name(program)} stopped at line ${line}:`));
  return modelOf(page, program);
}

// One Step; the model at the stop it reaches.
async function step(page, program) {
  const before = await page.evaluate((program) => window.shown[program]?.number ?? 0, program);
  await page.click(`#step-${program}`);
  await waitFor(`${program} to stop after stop ${before}`, () => page.evaluate((program) => ({
    number: window.shown[program]?.number ?? 0, status: document.getElementById(`${program}-status`).textContent,
  }), program), (now) => now.number > before && now.status.includes(' stopped at line '));
  return modelOf(page, program);
}

// Looks back at stop `number` of the loop folded in the stops list; the model there.
async function lookBack(page, program, number) {
  await page.$eval(`#${program}-stops li.loop input`, (field, value) => {
    field.value = String(value);
    field.dispatchEvent(new Event('change'));
  }, number);
  await waitFor(`stop ${number} shown`, () => page.evaluate((program) => window.shown[program].number, program),
    (shown) => shown === number);
  return modelOf(page, program);
}

// The fill loop's passes: at the stop after the store of pass `pass` (the
// loop's own line again), element pass - 1 is shown and marked changed, and
// no other element is; the stops' numbers, for a pass looked back at.
async function checkFillLoop(page, program, text, block, store) {
  const loop = lineOf(text, /^\s*for \(/);
  const passes = [];
  let model = await runTo(page, program, store);
  // The block of 1000 elements, where the caller does not name it.
  block ??= Object.values(model.things).find((thing) => thing.group === 'heap' && /\[1000\]$|^TBlock$/.test(thing.held))?.box;
  assert.ok(block, `${program}: a block of 1000 elements at line ${store}`);
  for (const pass of [1, 2]) {
    while (model.line !== store) model = await step(page, program);
    model = await step(page, program);
    while (model.line !== loop) model = await step(page, program);
    passes.push(model.number);
    checkPass(model, block, pass);
  }
  return { block, period: passes[1] - passes[0], first: passes[0] };
}

// `heard`: what changed was said (not when a stop is looked back at).
function checkPass(model, block, pass, heard = true) {
  const index = pass - 1;
  const where = `stop ${model.number}, pass ${pass}`;
  const element = model.things[`${block}[${index}]`];
  assert.ok(element, `${where}: ${block}[${index}] shown (${model.things[block]?.inside.join(' ')})`);
  assert.equal(element.changed, true, `${where}: ${block}[${index}] marked changed`);
  assert.equal(element.value, String(index + 1234), `${where}: ${block}[${index}]'s value`);
  const changed = model.things[block].inside.filter((box) => model.things[box]?.changed);
  assert.deepEqual(changed, [`${block}[${index}]`], `${where}: only the element stored to is marked`);
  if (heard) assert.match(model.announced, new RegExp(`element ${index} of heap block ${block.slice(4)} is now ${index + 1234}`),
    `${where}: what is said`);
}

// A local array of 50 and the pointer `tenth` to its element 10; a 2-D
// array and `cell` to its element [2][3]; `greeting` to a string literal.
function checkArrays({ things, panel, folds }, tenth) {
  assert.equal(things[tenth].target, 'squares[10]', `${tenth}: element 10 of squares`);
  assert.equal(things[tenth].says, 'points to element 10 of squares', `${tenth} in words`);
  assert.deepEqual(things.squares.inside, ['squares[0]', 'squares[1]', 'squares[2]', '[3…9]', 'squares[10]',
    '[11…48]', 'squares[49]'], 'the first few, the one pointed at, the last; the rest folded');
  assert.ok(folds.includes('[11…48] 38 elements not shown'), `the panel's folds: ${folds}`);
  // A 2-D array: rows of elements, the one pointed at shown in its row.
  assert.equal(things.cell.target, 'grid[2][3]', 'cell: an element of a 2-D array');
  assert.equal(things.cell.says, 'points to element 3 of element 2 of grid', 'cell in words');
  assert.deepEqual(things.grid.inside, ['grid[0]', 'grid[1]', 'grid[2]'], 'grid\'s rows');
  assert.deepEqual(things['grid[2]'].inside, ['grid[2][0]', 'grid[2][1]', 'grid[2][2]', 'grid[2][3]'], 'grid[2]\'s elements');
  assert.match(panel['grid[2][3]'], /^\[3\] /, 'the panel lists an element by its index');
  // A string literal: its own row, read as its text.
  assert.match(things.greeting.target, /^text\d+$/);
  const literal = things[things.greeting.target];
  assert.deepEqual([literal.group, literal.value], ['text', '"hello, world"']);
  assert.match(panel[things.greeting.target], /"hello, world"/, 'the literal listed');
  assert.match(things.greeting.says, /^points to string literal \d+$/);
}

const OBJECTS = existsSync(join(VARIANTS, 'objects', 'kestrune-stepping.js')) ? false
  : 'no objects build: Kestrune.cpp no longer has the text it changes';

const MORAVANE_OBJECTS = existsSync(join(VARIANTS, 'moravane-objects', 'moravane-stepping.js')) ? false
  : 'no moravane-objects build: ModuleMoravane.cpp no longer has the text it changes';

describe('Objects read as what they are', () => {
  test('a list of three nodes, a nested structure\'s pointer, arrays and a grid, a literal, a pointer to a pointer',
    { skip: OBJECTS }, async () => {
      const { page, record } = await openPage('/objects/');
      await keepShown(page, 'kestrune');
      const text = await page.evaluate(() => window.programSources.kestrune.text);
      const model = await runTo(page, 'kestrune', lineOf(text, /^\s*delete head;/));
      const { things, panel } = model;
      // head → heap1 → heap2 → heap3 → null: each block a Node, its next to the next node.
      const chain = [['head', 'heap1'], ['heap1.next', 'heap2'], ['heap2.next', 'heap3'], ['second', 'heap2']];
      for (const [from, to] of chain) {
        assert.equal(things[from]?.target, to, `${from} points to ${to}`);
        assert.equal(things[from].says, `points to heap block ${to.slice(4)}`);
      }
      for (const [block, value, next] of [['heap1', 10, 'heap2'], ['heap2', 20, 'heap3'], ['heap3', 30, null]]) {
        assert.equal(things[block].held, 'Node', `${block} holds a Node`);
        assert.deepEqual(things[block].inside, [`${block}.value`, `${block}.next`], `${block}'s members`);
        assert.equal(things[`${block}.value`].value, String(value), `${block}.value`);
        assert.match(things[block].value, new RegExp(`^\\{ value: ${value}, next: ${next ? `[0-9A-F]{8} \\(${next}\\)` : 'null'} \\}$`));
      }
      assert.equal(things['heap3.next'].target, 'null', 'the last node\'s next is null');
      assert.equal(things['heap3.next'].value, 'null', 'the last node\'s next reads null');
      assert.match(panel['heap1.next'], /points to heap block 2/, 'the panel: heap1.next');
      assert.match(panel['heap2.next'], /next of heap block 2 points to heap block 3/, 'said whose next it is');
      // A pointer inside a structure inside a structure, to an element of a local array of 50.
      checkArrays(model, 'outer.inner.target');
      // A literal that a program-level pointer starts out at, from before main runs.
      for (const name of ['motto', 'saying']) {
        assert.match(model.things[name].target, /^text\d+$/, `${name}: a string literal`);
        assert.equal(model.things[model.things[name].target].value, '"every byte has an address"', `${name}'s literal read`);
      }
      // A pointer to a pointer.
      assert.equal(things.pp.target, 'cell', 'a pointer to a pointer');
      assert.equal(things.pp.says, 'points to cell', 'pp in words');

      // The head given back: head dangles into its ghost; the rest of the list is still read from second.
      const after = await step(page, 'kestrune');
      assert.equal(after.things.head.target, 'freed', 'head dangles');
      assert.match(after.things.head.says, /^points into a block given back by /);
      assert.equal(after.things.freed?.group, 'freed', 'the ghost\'s row');
      assert.match(after.things.freed.value, /^heap block 1, 8 bytes, given back by /);
      assert.equal(after.things.heap1, undefined, 'no heap1 once given back');
      assert.equal(after.things.heap2.held, 'Node', 'heap2 still a Node, reached from second');
      assert.equal(after.things['heap2.next'].target, 'heap3', 'heap2.next still to heap3');
      assert.match(after.panel.freed, /heap block 1, 8 bytes/, 'the ghost listed');

      // The fill loop: each pass's element marked; the block one past its end.
      const block = 'heap4';
      const { first, period } = await checkFillLoop(page, 'kestrune', text, block, lineOf(text, /^\s*\(\*block\)\[i\] =/));
      const past = await runTo(page, 'kestrune', lineOf(text, /^\s*rtl::WriteLine\("b\^: "/));
      assert.equal(past.things.end.target, `${block}[end]`, 'end: just past the block\'s last element');
      assert.equal(past.things.end.says, 'points just past the end of heap block 4', 'end in words');
      assert.match(past.panel.end, /end points just past the end of heap block 4/);
      assert.equal(past.things.b.target, `${block}[0]`, 'b: the block\'s element 0');
      // Pass 999, looked back at: its element read from what that stop kept.
      checkPass(await lookBack(page, 'kestrune', first + 998 * period), block, 999, false);
      await runToItsEnd(page, 'kestrune');
      assertStayedHome(record);
      await page.close();
    });

  test('Moravane\'s arrays, a 2-D array and a literal, pointed at', { skip: MORAVANE_OBJECTS }, async () => {
    const { page, record } = await openPage('/moravane-objects/');
    await keepShown(page, 'moravane');
    const text = await page.evaluate(() => window.programSources.moravane.text);
    checkArrays(await runTo(page, 'moravane', lineOf(text, /^\s*AllocConsole\(\);/)), 'tenth');
    await runToItsEnd(page, 'moravane');
    assertStayedHome(record);
    await page.close();
  });

  test('Kestrune and Moravane: the fill loop\'s element marked at each pass', async () => {
    const { page, record } = await openPage('/');
    await keepShown(page, 'kestrune');
    const loops = [['kestrune', /^\s*\(\*block\)\[i\] =/, /^\s*b = &\(\*block\)\[0\];/],
      ['moravane', /^\s*array\[index\] =/, /^\s*array\.Lock\(\);/]];
    for (const [program, store, after] of loops) {
      const text = await page.evaluate((program) => window.programSources[program].text, program);
      if (program !== 'kestrune') await keepShown(page, program);
      const { block, first, period } = await checkFillLoop(page, program, text, null, lineOf(text, store));
      // On past the loop, then back to its pass 999.
      await runTo(page, program, lineOf(text, after));
      checkPass(await lookBack(page, program, first + 998 * period), block, 999, false);
      await runToItsEnd(page, program);
    }
    assertStayedHome(record);
    await page.close();
  });
});
