// Stepping through each program on the page: Step stops it at each call its
// own code makes into its run-time or console library, the line of that call
// is marked in its source, and the memory panel shows bytes read from the
// program's memory. The lines expected are found in the source file itself,
// and the bytes expected are read by the test from the module's memory.
import { describe, test } from 'node:test';
import assert from 'node:assert/strict';
import { readFileSync } from 'node:fs';
import { join } from 'node:path';
import { KESTRUNE, SITE, assertStayedHome, openPage, screenshot, waitForLines, waitForStatus } from './browser.mjs';

// The stops a program's source makes, in the order it runs them: each
// call's name and the line it is on. The read loop's calls come once for
// every character typed and once for Enter.
function stopsIn(text, program, typed = '') {
  const lines = text.split('\n');
  const found = [];
  const pattern = program === 'kestrune'
    ? /\brtl::(WriteLine|AllocZeroed|Release|ReadLine|EndProgram)\(/
    : /\b(AllocConsole|RtlMoveMemory|GetStdHandle|WriteConsoleA|ReadConsoleA|FreeConsole)\(|\barray\.(Create|Lock|Unlock|Erase)\(/;
  lines.forEach((line, index) => {
    const match = line.match(pattern);
    if (match && !line.trim().startsWith('//')) found.push({ call: match[1] ?? match[2], line: index + 1 });
  });
  if (program === 'moravane') {
    const loop = found.filter((stop) => ['GetStdHandle', 'ReadConsoleA'].includes(stop.call)).slice(-2);
    const end = found.at(-1);
    return [...found.slice(0, -3), ...Array(typed.length + 1).fill(loop).flat(), end];
  }
  return found;
}

// What the page shows at the stop it is at: the marked line, each row of the
// memory panel with the bytes the test reads at its address itself, and what
// the panel tells screen readers of the changes.
function atStop(page, program) {
  return page.evaluate((program) => {
    const marked = document.querySelector(`#${program}-source [aria-current="step"]`);
    const memory = window.moduleUnderTest.HEAPU8;
    const rows = [...document.querySelectorAll(`#${program}-memory tr[data-address]`)].map((row) => {
      const address = parseInt(row.dataset.address, 16);
      const size = row.dataset.bytes.split(' ').length;
      return {
        name: row.querySelector('th').textContent,
        shown: row.dataset.bytes,
        read: [...memory.slice(address, address + size)].map((byte) => byte.toString(16).toUpperCase().padStart(2, '0'))
          .join(' '),
        marked: row.querySelectorAll('mark').length,
      };
    });
    const announced = document.querySelector(`#${program}-memory [aria-live]`).textContent;
    return { line: marked ? Number(marked.dataset.line) : 0, rows, announced };
  }, program);
}

// Keeps the module instance of each run where the test can read its memory.
function keepModule(page, factory) {
  return page.evaluate((factory) => {
    const create = window[factory];
    window[factory] = (module) => create(module).then((instance) => {
      window.moduleUnderTest = instance;
      return instance;
    });
  }, factory);
}

const row = (stop, name) => stop.rows.find((shown) => shown.name === name);

// The source a site (or a variant of it) shows for a program, from the
// script the build made of it.
function sourceOf(folder, program) {
  const window = {};
  new Function('window', readFileSync(join(folder, `${program}-source.js`), 'utf8'))(window);
  return window.programSources[program];
}

// Steps through every stop with the Step button, from the keyboard; the first
// read waits for a line, typed into the terminal then. Gives what the page
// showed at each stop; atEach(index) runs at each.
async function stepThrough(page, program, expected, typed = '', atEach = async () => {}) {
  const seen = [];
  let typedYet = false;
  await page.focus(`#step-${program}`);
  for (const [index, { call }] of expected.entries()) {
    await page.keyboard.press('Enter');
    const previous = expected[index - 1]?.call;
    if (!typedYet && (previous === 'ReadLine' || previous === 'ReadConsoleA')) {
      typedYet = true;
      await page.focus(`[data-program="${program}"] textarea`);
      await page.keyboard.type(typed);
      await page.keyboard.press('Enter');
      await page.focus(`#step-${program}`);
    }
    await page.waitForFunction((program, count) => document.getElementById(`${program}-stops`).children.length === count,
      {}, program, index + 1).catch(() => {});
    const stop = await atStop(page, program);
    const passed = await page.$$eval(`#${program}-stops button`, (buttons) => buttons.map((button) => button.textContent));
    assert.equal(passed.length, index + 1, `stop ${index + 1} (${call}) not reached; passed: ${passed.join('; ')}`);
    seen.push({ call, ...stop });
    await atEach(index);
  }
  return seen;
}

describe('Kestrune, step by step', () => {
  const asBuilt = stopsIn(sourceOf(SITE, 'kestrune').text, 'kestrune');
  for (const { variant, shift, first } of [
    { variant: '', shift: 0, first: '2D 00' },
    { variant: 'blank-line', shift: 1, first: '2D 00' },
    { variant: 'a-is-46', shift: 0, first: '2E 00' },
  ]) {
    test(`${variant || 'as built'}: each stop marks its call's line; the bytes shown are the program's`, async () => {
      const { page, record } = await openPage(variant ? `/${variant}/` : '/');
      await keepModule(page, 'createKestrune');
      // Found in the source the page shows: the same lines, moved by the blank line.
      const expected = stopsIn(await page.evaluate(() => window.programSources.kestrune.text), 'kestrune');
      assert.deepEqual(expected.map((stop) => stop.line), asBuilt.map((stop) => stop.line + shift));
      assert.equal(expected.length, 7);
      // A picture at each of the three lines' stops, as the page is then.
      const writes = expected.flatMap((stop, index) => (stop.call === 'WriteLine' ? [index] : []));
      const seen = await stepThrough(page, 'kestrune', expected, '', async (index) => {
        if (!variant && writes.includes(index)) await screenshot(page, `kestrune-step-${writes.indexOf(index) + 1}.png`);
      });
      seen.forEach((stop, index) => {
        assert.equal(stop.line, expected[index].line, `stop ${index + 1}, ${stop.call}: the marked line`);
        for (const shown of stop.rows) assert.equal(shown.shown, shown.read, `stop ${index + 1}: ${shown.name}'s bytes`);
      });
      // a before and after the store through b: only its low byte changes, and is marked.
      assert.equal(row(seen[0], 'a').shown, first);
      assert.deepEqual([row(seen[1], 'a').shown, row(seen[1], 'a').marked], ['5A 00', 1]);
      assert.equal(seen[1].announced, 'Changed: a now 5A 00.', 'what screen readers are told');
      // The block from its allocation to its release; at the third line its
      // first element holds what b^ reads.
      assert.equal(row(seen[2], 'block[0]'), undefined, 'no block before the allocation');
      assert.deepEqual([row(seen[3], 'block[0]').shown, row(seen[3], 'block[1]').shown], ['D2 04', 'D3 04']);
      assert.equal(row(seen[5], 'block[0]'), undefined, 'no block after the release');
      await page.click('#step-kestrune');
      await waitForStatus(page, 'kestrune', 'Kestrune ended with status 0');
      await waitForLines(page, 'kestrune', [KESTRUNE[0].replaceAll('45', parseInt(first.slice(0, 2), 16)),
        ...KESTRUNE.slice(1)]);
      // Looking back: the first stop, its mark and memory as they were.
      await page.click('#kestrune-stops li:first-child button');
      assert.deepEqual(await atStop(page, 'kestrune').then(({ line, rows }) => [line, rows[0].shown]),
        [expected[0].line, first]);
      assertStayedHome(record);
      await page.close();
    });
  }
});

describe('Moravane, step by step', () => {
  test('each stop marks its call\'s line; the copies, a, b and the array are read from the program', async () => {
    const { page, record } = await openPage();
    await keepModule(page, 'createMoravane');
    const typed = 'ab';
    const expected = stopsIn(await page.evaluate(() => window.programSources.moravane.text), 'moravane', typed);
    const seen = await stepThrough(page, 'moravane', expected, typed);
    seen.forEach((stop, index) => {
      assert.equal(stop.line, expected[index].line, `stop ${index + 1}, ${stop.call}: the marked line`);
      for (const shown of stop.rows) assert.equal(shown.shown, shown.read, `stop ${index + 1}: ${shown.name}'s bytes`);
    });
    const copies = seen.filter((stop) => stop.call === 'RtlMoveMemory');
    const copy = (stop) => stop.rows.find((shown) => shown.name.startsWith('RtlMoveMemory'));
    // Each copy's two bytes as it is given them, and where they go.
    assert.deepEqual(copies.map((stop) => [copy(stop).name, copy(stop).shown]), [
      ['RtlMoveMemory copies these 2 bytes from &a to &b', '2D 00'],
      ['RtlMoveMemory copies these 2 bytes from &b to &a', '5A 00'],
      ['RtlMoveMemory copies these 2 bytes from array.ElementAddress(0) to &b', 'D2 04'],
    ]);
    // a gets 90 only from the copy: before it 2D 00, at the stop after it 5A 00, marked.
    const second = seen.indexOf(copies[1]);
    assert.equal(row(seen[second], 'a').shown, '2D 00');
    assert.deepEqual([row(seen[second + 1], 'a').shown, row(seen[second + 1], 'a').marked], ['5A 00', 1]);
    // The array's element 0 while the array exists.
    const third = seen.indexOf(copies[2]);
    assert.equal(row(seen[third], 'array[0]').shown, 'D2 04');
    assert.equal(row(seen.at(-1), 'array[0]'), undefined, 'no array after its erase');
    await screenshot(page, 'moravane-step.png');
    await page.click('#step-moravane');
    await waitForStatus(page, 'moravane', 'Moravane ended with status 0');
    assertStayedHome(record);
    await page.close();
  });
});

test('Run from a stop lets the program go on to its end', async () => {
  const { page, record } = await openPage();
  await page.click('#step-kestrune');
  await page.waitForSelector('#kestrune-source [aria-current="step"]');
  assert.equal(await page.$eval('#run-kestrune', (button) => button.disabled), false, 'Run goes on from a stop');
  await page.click('#run-kestrune');
  await waitForLines(page, 'kestrune', KESTRUNE);
  await page.click('[data-program="kestrune"] .terminal');
  await page.keyboard.press('Enter');
  await waitForStatus(page, 'kestrune', 'Kestrune ended with status 0');
  assert.equal(await page.$$eval('#kestrune-stops li', (items) => items.length), 1, 'no stop after Run');
  assertStayedHome(record);
  await page.close();
});
