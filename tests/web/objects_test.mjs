// The model of memory a stop is read into, as the page shows it: each heap
// block read as the object it holds through any chain of pointers (a list of
// nodes, each with its value and next), a nested structure's pointer to an
// element, local and 2-D arrays shown as their first elements, their last,
// those pointed at and those changed, the rest folded; one past the end, a
// string literal, a pointer to a pointer, a dangling pointer into a ghost;
// the fill loop's element marked changed at each pass, looked back at too;
// a learner's class made from a base, read as it was made, and names aimed
// at literals, new where they are first pointed at; a fold of one element; a pointer into a word; the marks of
// blocks and ghosts as a grid's rows and a tree are given back.
import { describe, test } from 'node:test';
import assert from 'node:assert/strict';
import { existsSync } from 'node:fs';
import { join } from 'node:path';
import { VARIANTS, assertStayedHome, openPage, runToItsEnd, statusOf, waitFor, waitForStatus } from './browser.mjs';
import { keepShown, lineOf, lookBack, pictureOf, runTo, runToThroughWait, sourceOf, step } from './model.mjs';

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

describe('Objects of a learner\'s classes and arrays', () => {
  test('new Circle through a Shape*: a Circle, its Shape a box inside it, no vtable pointer; names aimed at their literals',
    async () => {
      const { page, record } = await openPage('/test-programs/');
      await keepShown(page, 'shapes');
      const text = await sourceOf(page, 'shapes');
      // The names' literals new at the stop after their line, and only there.
      const literals = (model) => [0, 1, 2].map((index) => model.things[model.things[`names[${index}]`]?.target]);
      const declared = await runTo(page, 'shapes', lineOf(text, /^\s*std::array<int, 4> sides/));
      assert.deepEqual(literals(declared).map((literal) => literal?.fresh), [true, true, true], 'the literals are new');
      assert.deepEqual(literals(await step(page, 'shapes')).map((literal) => literal?.fresh), [false, false, false],
        'the literals are new only once');
      const { things } = await runTo(page, 'shapes', lineOf(text, /^\s*std::string line;/));
      const block = things.shape.target;
      assert.match(block, /^heap\d+$/, `shape points to its block, not into a part of it (${things.shape.says})`);
      assert.equal(things[block].held, 'Circle', 'the block is the type it was made as');
      assert.deepEqual(things[block].inside, [`${block}.Shape`, `${block}.radius`], 'its base part, then its own member');
      assert.equal(things[`${block}.Shape`].base, true, 'Shape is its base part');
      assert.deepEqual(things[`${block}.Shape`].inside, [`${block}.Shape.corners`]);
      assert.deepEqual([things[`${block}.radius`].value, things[`${block}.Shape.corners`].value], ['1', '0']);
      assert.deepEqual(Object.keys(things).filter((box) => /_vptr/.test(box)), [], 'no vtable pointer drawn');
      // Each name points at its literal's text.
      for (const [index, name] of ['Ana', 'Ben', 'Cy'].entries()) {
        const literal = things[`names[${index}]`].target;
        assert.match(literal ?? '', /^text\d+$/, `names[${index}]: ${things[`names[${index}]`].says}`);
        assert.deepEqual([things[literal].group, things[literal].value], ['text', `"${name}"`], `names[${index}]'s literal`);
      }
      const { arrows } = await pictureOf(page, 'shapes');
      assert.ok(arrows.includes(`shape -> ${block}`), `the arrow to the circle: ${arrows}`);
      await runToItsEnd(page, 'shapes');
      assertStayedHome(record);
      await page.close();
    });

  test('a fold of one element shows it; pointers into a word and past a block; ghosts new once, across a tree\'s destroy',
    async () => {
      const { page, record } = await openPage('/test-programs/');
      await keepShown(page, 'tree');
      const text = await sourceOf(page, 'tree');
      let model = await runTo(page, 'tree', lineOf(text, /^\s*std::cout << \*fifth/));
      assert.deepEqual(model.things.marks.inside, ['marks[0]', 'marks[1]', 'marks[2]', 'marks[3]', 'marks[4]', '[5…6]',
        'marks[7]'], 'marks[3], between those shown, is shown rather than folded alone');
      assert.ok(!model.folds.some((fold) => /^\[(\d+)…\1\]/.test(fold)), `no fold of one element: ${model.folds}`);
      assert.deepEqual([model.things.rest.target, model.things.rest.says], ['word[2]', 'points to element 2 of word']);
      assert.equal(model.things['word[2]'].value, "108 'l'");
      assert.ok((await pictureOf(page, 'tree')).arrows.includes('rest -> word[2]'), 'the arrow ends on the character');
      // A pointer just past a block from malloc that no pointer says the type of.
      model = await runTo(page, 'tree', lineOf(text, /^\s*std::free\(raw\);/));
      const block = model.things.raw.target;
      assert.match(block ?? '', /^heap\d+$/, `raw: ${model.things.raw.says}`);
      assert.deepEqual([model.things.past.target, model.things.past.says],
        [`${block}[end]`, `points just past the end of heap block ${block.slice(4)}`]);

      // Stop by stop through the block from malloc and the rows given back one
      // by one, then (after the line typed) through the tree's destroy: a
      // ghost is new at the stop its block was given back and never again; a
      // block new only at its first stop.
      const ghostsOf = async () => (await pictureOf(page, 'tree')).boxes.filter((box) => box.block);
      const blocksOf = async () => (await pictureOf(page, 'tree')).boxes.filter((box) => /^heap\d+$/.test(box.box));
      // Each of these lines gives back a block that something still points at.
      const deletes = new Set([/^\s*std::free\(raw\);/, /^\s*delete\[\] rows\[0\];/, /^\s*delete\[\] rows\[1\];/,
        /^\s*delete\[\] rows;/, /^\s*delete node;/].map((pattern) => lineOf(text, pattern)));
      const newGhosts = new Set();
      let seenBlocks = new Set((await blocksOf()).map((box) => box.box));
      let lastLine = model.line;
      const checkStop = async (now) => {
        const where = `stop ${now.number}, line ${now.line} (after line ${lastLine})`;
        const marked = (await ghostsOf()).filter((ghost) => ghost.mark === 'new').map((ghost) => ghost.block);
        assert.equal(marked.length, deletes.has(lastLine) ? 1 : 0, `${where}: ghosts marked new: ${marked}`);
        for (const block of marked) {
          assert.ok(!newGhosts.has(block), `${where}: the ghost of ${block} new again`);
          newGhosts.add(block);
        }
        const blocks = await blocksOf();
        for (const box of blocks) {
          if (seenBlocks.has(box.box)) assert.notEqual(box.mark, 'new', `${where}: ${box.box} new again`);
        }
        seenBlocks = new Set([...seenBlocks, ...blocks.map((box) => box.box)]);
        lastLine = now.line;
      };
      const tree = lineOf(text, /^\s*Tree\* root = nullptr;/);
      while (model.line !== tree) {
        model = await step(page, 'tree');
        await checkStop(model);
      }
      assert.equal(newGhosts.size, 4, `the malloc block, each row and the rows marked new as ghosts: ${[...newGhosts]}`);
      model = await runToThroughWait(page, 'tree', lineOf(text, /^\s*Destroy\(root\);/), 'x');
      lastLine = model.line;
      seenBlocks = new Set((await blocksOf()).map((box) => box.box));
      const end = lineOf(text, /^\s*return 0;/);
      while (model.line !== end) {
        model = await step(page, 'tree');
        await checkStop(model);
      }
      assert.equal(newGhosts.size, 4 + 7, `the tree's seven nodes' ghosts each marked new once: ${[...newGhosts]}`);
      // Its line given already, Run lets it go on to its end.
      await page.click('#run-tree');
      await waitForStatus(page, 'tree', 'Tree ended with status 0');
      assertStayedHome(record);
      await page.close();
    });
});

// Every read of a stop's rows from here on checked as the page makes it:
// against a read of the same stop from scratch (no row kept from the stop
// before), row by row; each row, member and element then frozen, so that
// anything that writes into one after fails in the page's console. Counts
// the rows kept from the stop before's rows.
async function checkReads(page) {
  await page.evaluate(() => {
    const { Snapshot } = window.steppingCode;
    if (window.readsChecked) return;
    const checked = { reads: 0, kept: 0, differences: [] };
    window.readsChecked = checked;
    // A row as plain data: a type by its name, a block by its number, bytes as numbers.
    const plain = (thing, key) => {
      if (key === 'type') return thing?.name ?? null;
      if (key === 'block') return thing?.number;
      if (thing === null || typeof thing !== 'object') return thing;
      if (ArrayBuffer.isView(thing)) return [...thing];
      if (Array.isArray(thing)) return thing.map((each) => plain(each));
      return Object.fromEntries(Object.entries(thing).map(([name, value]) => [name, plain(value, name)]));
    };
    // Not a type, a block or a stop's bytes: those are the stepper's and the types' own.
    const freeze = (thing) => {
      if (thing === null || typeof thing !== 'object' || ArrayBuffer.isView(thing) || Object.isFrozen(thing)) return;
      for (const [name, value] of Object.entries(thing)) if (name !== 'type' && name !== 'block') freeze(value);
      Object.freeze(thing);
    };
    const { read } = Snapshot;
    Snapshot.read = (memory, facts, before, since) => {
      const rows = read(memory, facts, before, since);
      const afresh = read(memory, facts, before, null);
      checked.reads += 1;
      checked.kept += since ? rows.filter((row) => since.includes(row)).length : 0;
      const [got, wanted] = [rows, afresh].map((each) => each.map((row) => JSON.stringify(plain(row))));
      if (got.length !== wanted.length) checked.differences.push(`${got.length} rows, not ${wanted.length}`);
      got.forEach((row, index) => {
        if (row !== wanted[index]) checked.differences.push(`got ${row}\nnot ${wanted[index]}`);
      });
      freeze(rows);
      return rows;
    };
  });
}

// Steps on while the program stops at a line, `count` Steps at most or up to the line `until`; the model at the last stop.
async function stepOn(page, program, count, until = 0) {
  let model = null;
  for (let index = 0; index < count && model?.line !== until; ++index) {
    if (!(await statusOf(page, program)).includes(' stopped at line ')) break;
    model = await step(page, program);
  }
  return model;
}

// Whether each row of the stop shown is the very row of the stop shown before it (`earlier`, its number), by box.
const keptFrom = (page, program, boxes) => page.evaluate((program, boxes) => {
  const rowsOf = (record) => new Map(record.rows.map((row) => [row.box, row]));
  const [now, before] = [window.shown[program], window.shownBefore[program]].map(rowsOf);
  return Object.fromEntries(boxes.map((box) => [box, now.get(box) === before.get(box)]));
}, program, boxes);

// One Step, the stop shown before it kept as window.shownBefore.
async function stepKeeping(page, program) {
  await page.evaluate((program) => {
    window.shownBefore ??= {};
    window.shownBefore[program] = window.shown[program];
  }, program);
  return step(page, program);
}

async function assertReadsChecked(page) {
  const { reads, kept, differences } = await page.evaluate(() => window.readsChecked);
  assert.deepEqual(differences.slice(0, 3), [], 'rows as a read from scratch reads them');
  assert.ok(reads > 10, `stops read: ${reads}`);
  return kept;
}

describe('Rows kept from the stop before', () => {
  test('a learner\'s list, arrays and a literal: unchanged rows the same objects, each as read afresh, never written to',
    { skip: OBJECTS }, async () => {
      const { page, record } = await openPage('/objects/');
      await keepShown(page, 'kestrune');
      await checkReads(page);
      const text = await sourceOf(page, 'kestrune');
      // Stop by stop through the list made, its head given back (a ghost) and the arrays.
      await stepOn(page, 'kestrune', 30);
      // The fill loop, run to past stops never shown: the list's nodes kept
      // from stop to stop, the block stored to and the count read again.
      const store = lineOf(text, /^\s*\(\*block\)\[i\] =/);
      let model = await runTo(page, 'kestrune', store);
      for (let pass = 0; pass < 2; ++pass) {
        model = await stepKeeping(page, 'kestrune');
        if (model.line === store) continue;
        assert.deepEqual(await keptFrom(page, 'kestrune', ['heap2', 'heap3', 'heap4', 'freed']),
          { heap2: true, heap3: true, heap4: false, freed: true }, `stop ${model.number}: only the block stored to read again`);
        while (model.line !== store) model = await step(page, 'kestrune');
      }
      // A stop looked back at, read long after the stops around it, then on from the last.
      await lookBack(page, 'kestrune', model.number - 5);
      await stepOn(page, 'kestrune', 3);
      assert.ok(await assertReadsChecked(page) > 50, 'rows kept');
      await runToItsEnd(page, 'kestrune');
      assertStayedHome(record);
      await page.close();
    });

  test('the library\'s containers, a vector grown and sorted, a tree given back: each stop as read afresh', async () => {
    const { page, record } = await openPage('/test-programs/');
    for (const program of ['containers', 'shapes', 'tree']) {
      await keepShown(page, program);
      await checkReads(page);
      await stepOn(page, program, 80, lineOf(await sourceOf(page, program), /std::getline\(std::cin, line\);/));
    }
    const text = await sourceOf(page, 'tree');
    await runToThroughWait(page, 'tree', lineOf(text, /^\s*Destroy\(root\);/), 'x');
    await stepOn(page, 'tree', 40, lineOf(text, /^\s*return 0;/));
    assert.ok(await assertReadsChecked(page) > 0, 'rows kept');
    assertStayedHome(record);
    await page.close();
  });
});
