// A program of two source files and a header (tests/programs/loops), as its
// stepping build tells it and as the page steps it: every loop's header a
// stop on every pass (range-for, while, do-while, a loop on one line), each
// stop in the file its code is in, the lines of the second file and of the
// header shown when the program is stopped there, a frame titled with its
// file, a member function's `this` an arrow to its object, and the value a
// call returned said in its caller's frame at the stop after it.
import { describe, test } from 'node:test';
import assert from 'node:assert/strict';
import { readFileSync } from 'node:fs';
import { join } from 'node:path';
import { assertStayedHome, openPage, programNamed, statusOf, waitFor, waitForStatus } from './browser.mjs';

const PROGRAM = 'loops';
const { title: TITLE, folder: FOLDER, address: ADDRESS } = programNamed(PROGRAM);
const sourceOf = (file) => readFileSync(join(FOLDER, file), 'utf8').split('\n');
const SOURCES = Object.fromEntries(['Loops.cpp', 'geometry.cpp', 'geometry.h'].map((file) => [file, sourceOf(file)]));

// The number of the one line of `file` that matches `pattern`.
function lineIn(file, pattern) {
  const found = SOURCES[file].flatMap((text, index) => (pattern.test(text) ? [index + 1] : []));
  assert.equal(found.length, 1, `${file} has one line like ${pattern}: ${found}`);
  return found[0];
}
const at = (file, pattern, after = 0) => `${file}:${lineIn(file, pattern) + after}`;
const main = (pattern) => at('Loops.cpp', pattern);
const geometry = (pattern, after = 0) => at('geometry.cpp', pattern, after);
const header = (pattern, after = 0) => at('geometry.h', pattern, after);
const times = (count, ...stops) => Array.from({ length: count }, () => stops).flat();

// Every stop of the run, in order, as file:line. A loop's header stops once
// a pass and once more where its test ends it; a `do` loop's at its
// `} while`; a loop on one line once a pass too, a `for` once more where its
// test ends it; a function's closing brace where its returns meet.
const RUN = [
  main(/int marks\[\]/), main(/int total = 0;/),
  ...times(3, main(/for \(int mark : marks\)/), main(/total \+= mark;/)), main(/for \(int mark : marks\)/),
  main(/int left = 3;/),
  ...times(3, main(/while \(left > 0\) \{/), main(/left = left - 1;/)), main(/while \(left > 0\) \{/),
  main(/int rounds = 0;/), ...times(2, main(/rounds = rounds \+ 1;/), main(/\} while \(rounds < 2\);/)),
  main(/int spin = 3;/), ...times(4, main(/while \(spin > 0\) --spin;/)), ...times(3, main(/for \(int turn = 0;/)),
  main(/Rect box\(2, 3\);/), geometry(/^Rect::Rect/),
  main(/box\.Grow\(1\);/), header(/width_ \+= by;/), header(/height_ \+= by;/), header(/height_ \+= by;/, 1),
  main(/int area = box\.Area\(\);/), geometry(/int area = width_/), geometry(/return area;/),
  main(/int levels = depth\(3\);/), ...times(3, geometry(/if \(n == 0\)/), geometry(/return 1 \+ depth/)),
  geometry(/if \(n == 0\)/), ...times(4, geometry(/return 1 \+ depth/, 1)),
  main(/Rect tile = square\(2\);/), geometry(/return Rect\(side, side\);/), geometry(/^Rect::Rect/),
  main(/printf\("Total/), geometry(/int area = width_/), geometry(/return area;/),
  main(/printf\("Press Enter/), main(/const int matched/), main(/return matched/),
];

describe('A program of two files and a header, its stepping build', () => {
  test('every stop in its file, every loop header on every pass; this; each value returned', async () => {
    const { page, record } = await openPage(ADDRESS);
    await page.addScriptTag({ url: `${PROGRAM}-stepping.js` });
    const seen = await page.evaluate(async (factory) => {
      const told = { stops: [], entered: [], variables: [], returned: [], ended: null };
      const units = [];
      await new Promise((ended) => {
        window[factory]({
          terminal: { write: () => 0, readLine: async () => new Uint8Array([10]) },
          onExit: (status) => { told.ended = status; ended(); },
          watch: {
            enter: (unit) => { units.push(unit); told.entered.push(`${unit.function} in ${unit.file}`); },
            leave: () => units.pop(),
            variable: ({ name, type }) => told.variables.push({ name, type: type.name, to: type.to?.name ?? null }),
            // Each line tells its file; so does its scope, numbered in the running function's compile unit.
            line: ({ line, scope, file }) => {
              const unit = units.at(-1);
              const inUnit = unit.files[unit.scopeFiles[scope]].name;
              told.stops.push(file === inUnit ? `${file}:${line}` : `${file} (its unit says ${inUnit}):${line}`);
            },
            returned: ({ address, type, memory }) => told.returned.push(
              `${units.at(-1).function} ${type.name} ${new DataView(memory.buffer).getInt32(address, true)}`),
          },
        });
      });
      return told;
    }, `create${TITLE}Stepping`);
    assert.deepEqual(seen.stops, RUN, 'the stops in order, each in its file');
    assert.equal(seen.ended, 0);
    assert.deepEqual(seen.entered, ['main in Loops.cpp', 'Rect in geometry.cpp', 'Grow in geometry.h',
      'Area in geometry.cpp', ...times(4, 'depth in geometry.cpp'), 'square in geometry.cpp', 'Rect in geometry.cpp',
      'Area in geometry.cpp']);
    const [made, changed, read] = [{ name: 'this', type: 'Rect*', to: 'Rect' }, { name: 'this', type: 'Rect*', to: 'Rect' },
      { name: 'this', type: 'const Rect*', to: 'const Rect' }];
    assert.deepEqual(seen.variables.filter(({ name }) => name === 'this'), [made, changed, read, made, read],
      'each member function\'s this, a pointer to its Rect');
    // A structure returned whole is read where the caller asked for it: its first member, the width, here.
    assert.deepEqual(seen.returned, ['Area int 12', 'depth int 0', 'depth int 1', 'depth int 2', 'depth int 3',
      'square Rect 2', 'Area int 4', 'main int 0'], 'each value returned, of the type the function returns');
    assertStayedHome(record);
    await page.close();
  });
});

// What the page shows of the program at its stop.
const shownOf = (page) => page.evaluate((program) => {
  const section = document.querySelector(`section[data-program="${program}"]`);
  const marked = section.querySelector(`#${program}-source-lines [aria-current="step"]`);
  const svg = section.querySelector('svg[data-memory-picture]');
  return {
    status: document.getElementById(`${program}-status`).textContent,
    heading: document.getElementById(`${program}-source-heading`).textContent,
    file: document.getElementById(`${program}-source-file`)?.selectedOptions[0]?.textContent ?? null,
    label: document.getElementById(`${program}-source-lines`).getAttribute('aria-label'),
    marked: marked ? { line: Number(marked.dataset.line), text: marked.querySelector('code').textContent } : null,
    groups: [...section.querySelectorAll(`#${program}-memory h4`)].map((heading) => ({
      title: heading.textContent,
      rows: [...heading.nextElementSibling.children].map((row) => (row.dataset.name
        ? `${row.dataset.name}${row.dataset.target ? ` -> ${row.dataset.target}` : ''}` : row.textContent)),
    })),
    frames: [...(svg?.querySelectorAll('[data-frame]') ?? [])].map((frame) => [...frame.querySelectorAll(':scope > text')]
      .map((text) => text.textContent).join(' ')),
    arrows: [...(svg?.querySelectorAll('[data-from]') ?? [])].map((arrow) => `${arrow.dataset.from} -> ${arrow.dataset.to}`),
    passed: Number(document.getElementById(`${program}-stops`).dataset.passed ?? 0),
  };
}, PROGRAM);

// The program stopped at `file`:`line` after more than `passed` stops.
const stoppedAt = (page, passed, file, line) => waitFor(`${PROGRAM} to stop at ${file}:${line}`, () => shownOf(page),
  (shown) => shown.passed > passed && shown.marked?.line === line && shown.heading === file &&
    shown.status.startsWith(`${TITLE} stopped at line ${line}`), undefined, JSON.stringify);

// Chooses `line` of `file` from the keyboard: the file in the list of files, then the line.
async function chooseLine(page, file, line) {
  const { passed } = await shownOf(page);
  await page.focus(`#${PROGRAM}-source-file`);
  await page.select(`#${PROGRAM}-source-file`, String(Object.keys(SOURCES).indexOf(file)));
  await page.focus(`#${PROGRAM}-source-lines`);
  await page.keyboard.press('Home');
  for (let index = 1; index < line; ++index) await page.keyboard.press('ArrowDown');
  await page.keyboard.press('Enter');
  return stoppedAt(page, passed, file, line);
}

async function step(page, file, line) {
  const { passed } = await shownOf(page);
  await page.focus(`#step-${PROGRAM}`);
  await page.keyboard.press('Enter');
  return stoppedAt(page, passed, file, line);
}

const lineOf = (stop) => Number(stop.split(':')[1]);
const fileOf = (stop) => stop.split(':')[0];
const codeAt = (stop) => SOURCES[fileOf(stop)][lineOf(stop) - 1];

describe('A program of two files and a header, on the page', () => {
  test('each stop shown in its file, the files chosen from a list; frames titled with their file; this; returned values',
    async () => {
      const { page, record } = await openPage(ADDRESS);
      // Step by step through the loops: each header comes back on every pass.
      const loops = RUN.slice(0, RUN.indexOf(main(/Rect box\(2, 3\);/)));
      for (const stop of loops) {
        const shown = await step(page, fileOf(stop), lineOf(stop));
        assert.equal(shown.marked.text, codeAt(stop), `the line marked at ${stop}`);
      }

      // Into the constructor in geometry.cpp: its lines shown under its name, the frame titled with it.
      let shown = await step(page, 'Loops.cpp', lineIn('Loops.cpp', /Rect box\(2, 3\);/));
      shown = await step(page, 'geometry.cpp', lineIn('geometry.cpp', /^Rect::Rect/));
      assert.equal(shown.file, 'geometry.cpp', 'the list of files says the file shown');
      assert.equal(shown.label, 'geometry.cpp: choose a line to run to');
      assert.equal(shown.status, `Loops stopped at line ${lineIn('geometry.cpp', /^Rect::Rect/)} of geometry.cpp: ` +
        codeAt(geometry(/^Rect::Rect/)).trim());
      assert.equal(shown.marked.text, codeAt(geometry(/^Rect::Rect/)));
      const call = lineIn('Loops.cpp', /Rect box\(2, 3\);/);
      assert.equal(shown.groups[0].title, `Variables of Rect, in geometry.cpp, called from line ${call} of Loops.cpp`);
      assert.ok(shown.groups[0].rows.includes('this -> box'), `this points to box: ${shown.groups[0].rows}`);
      assert.equal(shown.groups[1].title, 'Variables of main');
      assert.ok(shown.arrows.includes('this -> box'), `an arrow from this to box: ${shown.arrows}`);
      assert.match(shown.frames[0], /^Variables of Rect, in geometry\.cpp/);

      // The header's member function, in geometry.h.
      await step(page, 'Loops.cpp', lineIn('Loops.cpp', /box\.Grow\(1\);/));
      shown = await step(page, 'geometry.h', lineIn('geometry.h', /width_ \+= by;/));
      assert.equal(shown.groups[0].title, `Variables of Grow, in geometry.h, called from line ${call + 1} of Loops.cpp`);

      // A line of the second file chosen from the list of files: the deepest call's return.
      shown = await chooseLine(page, 'geometry.cpp', lineIn('geometry.cpp', /return 1 \+ depth/) + 1);
      assert.match(shown.groups[0].title, /^Variables of depth, in geometry\.cpp, depth 4, called from line \d+$/);
      assert.ok(!shown.groups.some((group) => group.rows.some((row) => / returned /.test(row))),
        'nothing returned yet: the frame that returns is still on top');
      shown = await step(page, 'geometry.cpp', lineIn('geometry.cpp', /return 1 \+ depth/) + 1);
      assert.ok(shown.groups[0].rows.includes('depth returned 0'), `the caller's frame says it: ${shown.groups[0].rows}`);
      assert.ok(shown.frames[0].includes('depth returned 0'), `the picture says it under the frame's title: ${shown.frames[0]}`);

      // Back in main, the first file: the value the outermost call returned, then at the next stop no more.
      shown = await chooseLine(page, 'Loops.cpp', lineIn('Loops.cpp', /Rect tile = square\(2\);/));
      assert.equal(shown.heading, 'Loops.cpp');
      assert.match(shown.status, /^Loops stopped at line \d+: Rect tile/);
      assert.equal(shown.groups[0].title, 'Variables of main');
      assert.ok(shown.groups[0].rows.includes('depth returned 3'), `main's frame: ${shown.groups[0].rows}`);
      assert.ok(shown.frames[0].includes('depth returned 3'), `main's frame in the picture: ${shown.frames[0]}`);
      // A structure returned by value, built in place by its constructor: this points at main's tile.
      await step(page, 'geometry.cpp', lineIn('geometry.cpp', /return Rect\(side, side\);/));
      shown = await step(page, 'geometry.cpp', lineIn('geometry.cpp', /^Rect::Rect/));
      assert.ok(shown.groups[0].rows.includes('this -> tile'), `this points to tile: ${shown.groups[0].rows}`);
      shown = await step(page, 'Loops.cpp', lineIn('Loops.cpp', /printf\("Total/));
      assert.ok(shown.groups[0].rows.includes('square returned { width_: 2, height_: 2 }'),
        `main's frame: ${shown.groups[0].rows}`);
      assert.ok(!shown.groups[0].rows.includes('depth returned 3'), 'said at the stop after the return only');

      await page.click(`#run-${PROGRAM}`);
      await page.focus(`[data-program="${PROGRAM}"] textarea`);
      await page.keyboard.press('Enter');
      await waitForStatus(page, PROGRAM, `${TITLE} ended with status 0`);
      assert.equal(await statusOf(page, PROGRAM), `${TITLE} ended with status 0`);
      assertStayedHome(record);
      await page.close();
    });

  test('a loop header chosen before the run is run to, in the first file; a line of the header file too', async () => {
    const { page, record } = await openPage(ADDRESS);
    let shown = await chooseLine(page, 'Loops.cpp', lineIn('Loops.cpp', /while \(left > 0\) \{/));
    assert.doesNotMatch(shown.status, /no code/);
    shown = await chooseLine(page, 'geometry.h', lineIn('geometry.h', /height_ \+= by;/));
    assert.equal(shown.label, 'geometry.h: choose a line to run to');
    assert.match(shown.groups[0].title, /^Variables of Grow, in geometry\.h/);
    await page.click(`#run-${PROGRAM}`);
    await page.focus(`[data-program="${PROGRAM}"] textarea`);
    await page.keyboard.press('Enter');
    await waitForStatus(page, PROGRAM, `${TITLE} ended with status 0`);
    assertStayedHome(record);
    await page.close();
  });

  test('the stops passed: a line of one file and the same line of another are no loop', async () => {
    const { page, record } = await openPage(ADDRESS);
    await step(page, 'Loops.cpp', lineIn('Loops.cpp', /int marks\[\]/));
    const listed = await page.evaluate(() => {
      const heading = Object.assign(document.createElement('h3'), { id: 'stops-of-two-files', textContent: 'Stops' });
      const element = document.createElement('ol');
      element.setAttribute('aria-labelledby', heading.id);
      document.body.append(heading, element);
      const list = new window.steppingCode.StopsList(element, () => {});
      const seen = [];
      [['Loops.cpp', 12], ['geometry.cpp', 12], ['geometry.cpp', 12]].forEach(([file, line], index) => {
        list.add({ number: index + 1, line, file });
        list.render(null);
        seen.push([...element.children].map((item) => item.textContent));
      });
      return seen;
    });
    assert.deepEqual(listed, [['1. Line 12'], ['1. Line 12', '2. Line 12'],
      ['1. Line 12', 'Stops 2 to 3, a loop over lines 12: look at stop ']]);
    assertStayedHome(record);
    await page.close();
  });
});
