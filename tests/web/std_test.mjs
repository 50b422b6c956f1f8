// The std layer on the page, in headless Chromium: programs in plain C++ and
// C with their standard libraries only (tests/programs/, on the test site),
// stepped through as a learner meets them. Each heap block is named by the
// call that handed it out ("new Node", "malloc") and drawn from its pointers;
// a list's nodes point node to node and end in null; a wait for input comes
// inside a stepped run; what delete gave back is said so. That every program
// runs, waits for a line and ends at Enter or Ctrl+D is page_test.mjs's.
import { describe, test } from 'node:test';
import assert from 'node:assert/strict';
import {
  assertStayedHome, openPage, programNamed, runWithItsInput, statusOf, terminalLines, waitFor, waitForLines, waitForStatus,
} from './browser.mjs';

// The number of the first line of the program's source (as the page has it) that matches `pattern`.
async function linesOf(page, program) {
  const text = await page.evaluate((program) => window.programSources[program].text, program);
  return (pattern) => {
    const line = text.split('\n').findIndex((each) => pattern.test(each)) + 1;
    assert.ok(line > 0, `${program}'s source has no line like ${pattern}`);
    return line;
  };
}

const stopsPassed = (page, program) =>
  page.$eval(`#${program}-stops`, (list) => Number(list.dataset.passed ?? 0));

// Waits until the program stops at `line` after `passed` stops.
function waitForStopAt(page, program, passed, line) {
  const { title } = programNamed(program);
  return waitFor(`${program} to stop at line ${line}`,
    async () => ({ status: await statusOf(page, program), passed: await stopsPassed(page, program) }),
    (seen) => seen.passed > passed && seen.status.startsWith(`${title} stopped at line ${line}:`), undefined,
    (seen) => `the status "${seen.status}", ${seen.passed} stops passed`);
}

// The first Step, from the keyboard on the Step button.
async function firstStep(page, program, line) {
  await page.focus(`#step-${program}`);
  await page.keyboard.press('Enter');
  await waitForStopAt(page, program, 0, line);
}

// Runs to a line chosen in the source view from the keyboard (Home, down to it, Enter).
async function runTo(page, program, line, { typed } = {}) {
  const passed = await stopsPassed(page, program);
  await page.focus(`#${program}-source-lines`);
  await page.keyboard.press('Home');
  for (let index = 1; index < line; ++index) await page.keyboard.press('ArrowDown');
  await page.keyboard.press('Enter');
  if (typed !== undefined) {
    // On the way the program waits in its terminal for a line.
    const { title } = programNamed(program);
    await waitForStatus(page, program, `${title} is waiting for a line: type it in its terminal, then press Enter.`);
    await page.focus(`[data-program="${program}"] textarea`);
    await page.keyboard.type(typed);
    await page.keyboard.press('Enter');
  }
  await waitForStopAt(page, program, passed, line);
}

// What the memory panel and the picture show at the stop: each row's target
// and text, each structure member's target, each arrow's ends, the boxes and
// the picture's text for screen readers.
function memoryOf(page, program) {
  return page.evaluate((program) => {
    const panel = document.getElementById(`${program}-memory`);
    const svg = panel.querySelector('svg[data-memory-picture]');
    const rows = Object.fromEntries([...panel.querySelectorAll('li[data-name]')].map((row) => [row.dataset.name,
      { target: row.dataset.target ?? null, text: row.textContent.replace(/\s+/g, ' ') }]));
    const members = Object.fromEntries([...panel.querySelectorAll('li[data-name] [data-member]')]
      .map((member) => [member.dataset.member, member.dataset.target]));
    const arrows = [...svg.querySelectorAll('[data-from]')].map((arrow) => `${arrow.dataset.from} -> ${arrow.dataset.to}`);
    const boxes = [...svg.querySelectorAll('[data-box]')].map((box) => ({ name: box.dataset.box, text: box.textContent }));
    const types = Object.fromEntries([...svg.querySelectorAll('[data-box][data-type]')]
      .map((box) => [box.dataset.box, box.dataset.type]));
    return { rows, members, arrows, boxes, types, label: svg.getAttribute('aria-label') };
  }, program);
}

// The rows whose names match `pattern`, name to what `pick` takes of each.
const rowsLike = (memory, pattern, pick) => Object.fromEntries(Object.entries(memory.rows)
  .filter(([name]) => pattern.test(name)).map(([name, row]) => [name, pick(row)]));

describe('A linked list made with new (std::cout, std::getline)', () => {
  test('its three nodes are heap blocks from "new Node", node to node to null; a stepped wait for its line; ' +
    'delete gives them back', async () => {
    const program = 'linkedlist';
    const { title, output } = programNamed(program);
    const { page, record } = await openPage(programNamed(program).address);
    const line = await linesOf(page, program);
    await firstStep(page, program, line(/Node\* third = new Node/));

    // Once the three nodes are made: each variable points at its node, each
    // node at the next, the last at null, in the panel and in the picture.
    await runTo(page, program, line(/for \(Node\* node = first;/));
    let memory = await memoryOf(page, program);
    assert.deepEqual(rowsLike(memory, /^(first|second|third)$/, (row) => row.target),
      { third: 'heap1', second: 'heap2', first: 'heap3' }, 'each variable points at its node');
    assert.deepEqual(Object.fromEntries(memory.boxes.filter((box) => /^heap\d+$/.test(box.name))
      .map((box) => [box.name, box.text.includes("8 bytes from new Node")])),
    { heap1: true, heap2: true, heap3: true }, 'each node a heap block of 8 bytes, handed out by "new Node"');
    assert.deepEqual(memory.types, { heap1: 'Node', heap2: 'Node', heap3: 'Node' }, 'each node drawn as a Node');
    assert.deepEqual(rowsLike(memory, /^heap\d+$/, (row) => row.text.match(/value: (\d+)/)?.[1]),
      { heap1: '30', heap2: '20', heap3: '10' }, 'each node\'s value');
    assert.deepEqual(memory.members, { 'heap1.next': 'null', 'heap2.next': 'heap1', 'heap3.next': 'heap2' },
      'node to node, and null at the end');
    assert.deepEqual(memory.arrows.sort(),
      ['first -> heap3', 'heap2.next -> heap1', 'heap3.next -> heap2', 'second -> heap2', 'third -> heap1'],
      'an arrow from each variable to its node and from each node to the next; none from the last');
    for (const said of ['next of heap block 3 points to heap block 2', 'next of heap block 2 points to heap block 1',
      'next of heap block 1 is null']) {
      assert.ok(memory.label.includes(said), `the picture says "${said}": ${memory.label}`);
    }

    // Past its read: the run goes on to the wait, the line typed ends it and
    // the program stops again after it.
    // Longer than a library string holds in place: its characters on the heap.
    const typed = 'a line of more than ten characters';
    await runTo(page, program, line(/Node\* next = first->next;/), { typed });
    await waitForLines(page, program, [...output, typed]);

    // Every node given back by delete: no block is held, and the two
    // pointers left at theirs say where they point.
    await runTo(page, program, line(/return 0;/));
    memory = await memoryOf(page, program);
    assert.match(memory.rows.line.text, new RegExp(`^line std::string at .* value "${typed}"$`),
      'the line read, a std::string, said as its text');
    // Held still: only the block that holds the line's characters, which getline asked for.
    assert.deepEqual(Object.values(rowsLike(memory, /^heap\d+$/, (row) => / bytes from getline$/.test(row.text))), [true],
      'no node is held');
    assert.deepEqual(rowsLike(memory, /^(first|second|third)$/, (row) => row.target),
      { third: 'freed', second: 'freed', first: 'null' });
    assert.match(memory.rows.second.text, /points into a block given back by delete/);
    assert.deepEqual(memory.boxes.filter((box) => box.name === 'freed').map((box) => box.text),
      ['heap block 1, 8 bytes, given back by delete: dangling', 'heap block 2, 8 bytes, given back by delete: dangling']);

    await page.click(`#run-${program}`);
    await waitForStatus(page, program, `${title} ended with status 0`);
    await waitForLines(page, program, [...output, typed]);
    assertStayedHome(record);
    await page.close();
  });
});

describe('Squares in a block from malloc (printf, scanf)', () => {
  test('its block is an int[3] from "malloc", its cells 1, 4, 9 drawn; scanf waits for its line', async () => {
    const program = 'squares';
    const { title, output } = programNamed(program);
    const { page, record } = await openPage(programNamed(program).address);
    const line = await linesOf(page, program);
    await firstStep(page, program, line(/static_cast<int\*>\(std::malloc/));

    await runTo(page, program, line(/std::printf\("Squares:/));
    const memory = await memoryOf(page, program);
    assert.equal(memory.rows.squares.target, 'heap1[0]');
    assert.match(memory.rows.heap1.text, /^heap1 int\[3\] .* 12 bytes from malloc/);
    assert.deepEqual(rowsLike(memory, /^heap1\[\d\]$/, (row) => row.text.match(/value (\d+)$/)?.[1]),
      { 'heap1[0]': '1', 'heap1[1]': '4', 'heap1[2]': '9' });
    assert.ok(memory.arrows.includes('squares -> heap1[0]'), `an arrow from squares: ${memory.arrows.join(', ')}`);
    assert.deepEqual(memory.boxes.filter((box) => /^heap1\[\d\]$/.test(box.name)).map((box) => box.text),
      ['[0]1', '[1]4', '[2]9'], 'a row of three cells');

    // printf's lines, then scanf's wait for the line typed, inside the stepped run.
    await runTo(page, program, line(/std::free\(squares\);/), { typed: 'anything' });
    await waitForLines(page, program, [...output, 'anything']);
    await page.click(`#run-${program}`);
    await waitForStatus(page, program, `${title} ended with status 0`);
    assertStayedHome(record);
    await page.close();
  });
});

describe('Standard error (std::cerr)', () => {
  test('what the program writes to standard error shows in its terminal, in order with standard output', async () => {
    const program = programNamed('warnings');
    const { page, record } = await openPage(program.address);
    const typed = await runWithItsInput(page, program);
    assert.deepEqual(typed.map(({ line }) => line), program.input);
    // It has ended: its terminal has taken in all it wrote.
    assert.deepEqual(await terminalLines(page, program.name), [...program.output, ...program.input,
      `Read ${program.input[0].length} characters.`,
      'warning: none of them checked', 'Done.']);
    assertStayedHome(record);
    await page.close();
  });
});
