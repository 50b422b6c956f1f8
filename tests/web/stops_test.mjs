// The stops a learner steps through, below the page: each program created
// with a `watch` that steps through every stop and lets each go on itself,
// noting at each its call, its line (the program's table of source lines,
// <program>-source.js), its arguments and the bytes the demonstration is
// about, read from the module's memory there. Checked against the program's
// source file, its lines found by name; and against test builds of Kestrune
// from a changed copy of its source (tests/web/browser_tests.cmake).
import { describe, test } from 'node:test';
import assert from 'node:assert/strict';
import { readFileSync } from 'node:fs';
import { fileURLToPath } from 'node:url';
import {
  KESTRUNE, MORAVANE, assertStayedHome, openPage, waitForLines, waitForStatus,
} from './browser.mjs';

const sourceOf = (path) => readFileSync(fileURLToPath(new URL(`../../${path}`, import.meta.url)), 'utf8');
const KESTRUNE_SOURCE = sourceOf('kestrune/Kestrune.cpp');
const MORAVANE_SOURCE = sourceOf('moravane/ModuleMoravane.cpp');

// The calls that stop, each with its line, in the order the source has them.
function callsIn(source, pattern) {
  return source.split('\n').flatMap((text, index) =>
    Array.from(text.matchAll(pattern), (found) => ({ call: found[1], line: index + 1 })));
}
const KESTRUNE_CALLS = callsIn(KESTRUNE_SOURCE, /rtl::(WriteLine|AllocZeroed|Release|ReadLine|EndProgram)\(/g);
const MORAVANE_CALLS = callsIn(MORAVANE_SOURCE,
  /\b(?:array\.)?(AllocConsole|RtlMoveMemory|GetStdHandle|WriteConsoleA|ReadConsoleA|FreeConsole|Create|Lock|Unlock|Erase)\(/g);

// Wraps the program's module factory: from the next run on, the program is
// created with a watch that records every stop and memory fact in
// window.watched, and lets each stop go on from a task of its own (so that
// the program is held there and resumed) unless `holdAt` names the stop to
// keep (its index), which window.goOn() lets go.
function watchRuns(page, program, { stepping = true, holdAt = -1 } = {}) {
  return page.evaluate((program, stepping, holdAt) => {
    window.watched = { stops: [], facts: [] };
    const factory = program === 'kestrune' ? 'createKestrune' : 'createMoravane';
    const create = window[factory];
    window[factory] = (module) => create({
      ...module,
      watch: {
        stepping,
        stop({ call, places, args, memory, symbol }) {
          const { places: table } = window.programSources[program];
          const lineAt = (place) => {
            let line = 0;
            for (const [offset, at] of table) {
              if (offset > place) break;
              line = at;
            }
            return line;
          };
          const bytes = (address, count) => Array.from(memory.slice(address, address + count));
          const a = symbol('a');
          window.watched.stops.push({
            call,
            line: places.map(lineAt).find((line) => line > 0) ?? 0,
            args,
            a: a === undefined ? null : bytes(a, 2),
            // The first two bytes of each block handed out so far.
            blocks: window.watched.facts.filter((fact) => fact.size > 0).map((fact) => bytes(fact.address, 2)),
            // A copy's source and destination, a write's text.
            copy: call === 'RtlMoveMemory' ? { from: bytes(args[1], 2), to: bytes(args[0], 2) } : undefined,
            text: call === 'WriteConsoleA' ? String.fromCharCode(...bytes(args[0], args[1])) : undefined,
            symbol: symbol('no_such_variable'),
          });
          if (window.watched.stops.length - 1 === holdAt) return new Promise((goOn) => { window.goOn = goOn; });
          return new Promise((goOn) => setTimeout(goOn, 0));
        },
        memory(fact) {
          window.watched.facts.push(fact);
        },
      },
    });
  }, program, stepping, holdAt);
}

// Opens the page (or a variant of the site) with the program's table of
// source lines loaded, as the page loads it.
async function openWithSources(address, program) {
  const opened = await openPage(address);
  await opened.page.addScriptTag({ url: `${program}-source.js` });
  return opened;
}

const hex = (bytes) => bytes.map((byte) => byte.toString(16).toUpperCase().padStart(2, '0')).join(' ');

// (variant, the table's text and lines, a's value)
const KESTRUNE_BUILDS = [
  { name: 'as built', address: '/', text: KESTRUNE_SOURCE, shift: 0, a: 45 },
  { name: 'a blank line added at the top', address: '/blank-line/', text: `\n${KESTRUNE_SOURCE}`, shift: 1, a: 45 },
  { name: 'a = 46', address: '/a-is-46/', text: KESTRUNE_SOURCE.replace('a = 45;', 'a = 46;'), shift: 0, a: 46 },
];

describe('Kestrune, stepped through', () => {
  for (const build of KESTRUNE_BUILDS) {
    test(`${build.name}: each call into its run-time stops at its line, with a's bytes, the block and its facts`,
      async () => {
        const { page, record } = await openWithSources(build.address, 'kestrune');
        const source = await page.evaluate(() => window.programSources.kestrune);
        assert.equal(source.file, 'Kestrune.cpp');
        assert.equal(source.text, build.text, 'the table carries the source as compiled');
        await watchRuns(page, 'kestrune');
        await page.click('#run-kestrune');
        const lines = KESTRUNE.map((line) => line.replaceAll('45', String(build.a)));
        await waitForLines(page, 'kestrune', lines);
        await page.keyboard.press('Enter');
        await waitForStatus(page, 'kestrune', 'Kestrune ended with status 0');
        const { stops, facts } = await page.evaluate(() => window.watched);

        assert.deepEqual(stops.map(({ call, line }) => ({ call, line })),
          KESTRUNE_CALLS.map(({ call, line }) => ({ call, line: line + build.shift })), 'the stops and their lines');
        // a's two bytes, little-endian, at each stop: set by name, then stored through b.
        const first = [build.a, 0];
        assert.deepEqual(stops.map((stop) => hex(stop.a)),
          [first, [90, 0], [90, 0], [90, 0], [90, 0], [90, 0], [90, 0]].map(hex), "a's bytes at each stop");
        // The block: 1000 integers handed out before the third line, element 0 then 1234, given back after it.
        assert.equal(facts.length, 2, `memory facts: ${JSON.stringify(facts)}`);
        const [handedOut, givenBack] = facts;
        assert.deepEqual(handedOut, { call: 'AllocZeroed', address: handedOut.address, size: 2000 }, 'the block handed out');
        assert.deepEqual(givenBack, { call: 'Release', address: handedOut.address, size: 0 },
          'the block given back is the one handed out');
        assert.ok(handedOut.address > 0, 'a block address');
        const byCall = (call) => stops.filter((stop) => stop.call === call);
        assert.deepEqual(byCall('AllocZeroed').map((stop) => stop.args), [[2000]]);
        assert.deepEqual(byCall('Release').map((stop) => stop.args), [[handedOut.address]]);
        assert.deepEqual(stops.filter((stop) => !['AllocZeroed', 'Release'].includes(stop.call)).map((stop) => stop.args),
          [[], [], [], [], []], 'no arguments for the others');
        assert.equal(hex(byCall('WriteLine')[2].blocks[0]), 'D2 04', 'element 0 at the third write');
        assert.equal(stops.find((stop) => stop.symbol !== undefined), undefined, 'no address for a name not exported');
        assertStayedHome(record);
        await page.close();
      });
  }

  test('held at a stop, the program waits there with the page live, and goes on when let go', async () => {
    const { page, record } = await openWithSources('/', 'kestrune');
    await watchRuns(page, 'kestrune', { holdAt: 1 });
    await page.click('#run-kestrune');
    await page.waitForFunction(() => window.watched.stops.length === 2);
    await waitForLines(page, 'kestrune', KESTRUNE.slice(0, 1));
    assert.equal(await page.evaluate(() => window.watched.stops.at(-1).call), 'WriteLine');
    // The page stays live: its own code runs while the program is held.
    assert.equal(await page.evaluate(() => new Promise((done) => setTimeout(() => done('live'), 0))), 'live');
    await waitForLines(page, 'kestrune', KESTRUNE.slice(0, 1));
    await page.evaluate(() => window.goOn());
    await waitForLines(page, 'kestrune', KESTRUNE);
    await page.keyboard.press('Enter');
    await waitForStatus(page, 'kestrune', 'Kestrune ended with status 0');
    assertStayedHome(record);
    await page.close();
  });
});

describe('Moravane, stepped through', () => {
  test('each console call and array call stops at its line, with the copies\' bytes, the writes and the array\'s facts',
    async () => {
      const { page, record } = await openWithSources('/', 'moravane');
      const source = await page.evaluate(() => window.programSources.moravane);
      assert.equal(source.file, 'ModuleMoravane.cpp');
      assert.equal(source.text, MORAVANE_SOURCE, 'the table carries the source as compiled');
      await watchRuns(page, 'moravane');
      await page.click('#run-moravane');
      await waitForLines(page, 'moravane', MORAVANE);
      await page.keyboard.type('xy');
      await page.keyboard.press('Enter');
      await waitForStatus(page, 'moravane', 'Moravane ended with status 0');
      const { stops, facts } = await page.evaluate(() => window.watched);

      // The read loop's two calls once per character typed, Enter's included.
      const loop = MORAVANE_CALLS.findIndex(({ call }) => call === 'ReadConsoleA') - 1;
      const expected = [...MORAVANE_CALLS.slice(0, loop), ...Array(3).fill(MORAVANE_CALLS.slice(loop, loop + 2)).flat(),
        ...MORAVANE_CALLS.slice(loop + 2)];
      assert.deepEqual(stops.map(({ call, line }) => ({ call, line })), expected, 'the stops and their lines');

      const byCall = (call) => stops.filter((stop) => stop.call === call);
      assert.deepEqual(facts.map(({ call, size }) => ({ call, size })),
        [{ call: 'Create', size: 2000 }, { call: 'Erase', size: 0 }], 'memory facts');
      assert.equal(facts[1].address, facts[0].address, 'the storage erased is the one created');
      assert.deepEqual(byCall('Create').map((stop) => stop.args), [[0, 999]]);
      // Each copy: two bytes, 45 from a into b, 90 from b into a, element 0's 1234 into b.
      const copies = byCall('RtlMoveMemory');
      assert.deepEqual(copies.map((stop) => stop.args[2]), [2, 2, 2], 'each copy moves two bytes');
      assert.deepEqual(copies.map((stop) => [hex(stop.copy.from), hex(stop.copy.to)]),
        [['2D 00', '00 00'], ['5A 00', '2D 00'], ['D2 04', '5A 00']], 'source and destination bytes before each copy');
      const [aIntoB, bIntoA, elementIntoB] = copies.map((stop) => stop.args);
      assert.deepEqual([bIntoA[0], bIntoA[1]], [aIntoB[1], aIntoB[0]], 'a and b trade places');
      assert.equal(elementIntoB[1], facts[0].address, 'element 0 is the start of the array\'s storage');
      assert.equal(elementIntoB[0], aIntoB[0], 'into b again');
      assert.deepEqual(byCall('GetStdHandle').map((stop) => stop.args), [[-11], [-11], [-11], [-10], [-10], [-10]]);
      assert.deepEqual(byCall('WriteConsoleA').map((stop) => [stop.text, stop.args[1]]),
        MORAVANE.map((line) => [`${line}\r\n`, line.length + 2]), 'each write\'s buffer and length');
      assert.deepEqual(byCall('ReadConsoleA').map((stop) => stop.args[1]), [1, 1, 1], 'a character at a time');
      assert.deepEqual(stops.filter((stop) => ['AllocConsole', 'FreeConsole', 'Lock', 'Unlock', 'Erase']
        .includes(stop.call)).map((stop) => stop.args), [[], [], [], [], []], 'no arguments for the others');
      assertStayedHome(record);
      await page.close();
    });
});

describe('Not stepping', () => {
  for (const [name, lines, keys] of [['Kestrune', KESTRUNE, []], ['Moravane', MORAVANE, ['x']]]) {
    test(`${name} runs through every stop as before, and still tells its memory facts`, async () => {
      const program = name.toLowerCase();
      const { page, record } = await openWithSources('/', program);
      await watchRuns(page, program, { stepping: false });
      await page.click(`#run-${program}`);
      await waitForLines(page, program, lines);
      for (const key of keys) await page.keyboard.type(key);
      await page.keyboard.press('Enter');
      await waitForStatus(page, program, `${name} ended with status 0`);
      const { stops, facts } = await page.evaluate(() => window.watched);
      assert.deepEqual(stops, [], 'no stop while not stepping');
      assert.deepEqual(facts.map((fact) => fact.call),
        program === 'kestrune' ? ['AllocZeroed', 'Release'] : ['Create', 'Erase']);
      assertStayedHome(record);
      await page.close();
    });
  }
});
