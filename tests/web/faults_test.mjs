// A learner's fault in Kestrune, stepped on the page: a store through a null
// pointer, a store into the heap block after it was given back, a read past
// the block's end, each in a copy of Kestrune.cpp changed so. Each stops the
// program at its line, says so in words (data-fault, data-line), marks the
// pointer's arrow in the picture, and ends the run with the status a Linux
// shell shows for a segmentation fault (139). A block the program never gives
// back is listed at its end (data-leak) with the line that asked for it.
import { describe, test } from 'node:test';
import assert from 'node:assert/strict';
import { existsSync } from 'node:fs';
import { join } from 'node:path';
import {
  VARIANTS, assertStayedHome, axeViolations, openPage, programNamed, runToItsEnd, screenshot, waitFor, waitForLines,
  waitForStatus,
} from './browser.mjs';

// Kestrune's lines, as its folder's expected-output.txt has them.
const KESTRUNE = programNamed('kestrune').output;

const lineOf = (text, pattern) => {
  const line = text.split('\n').findIndex((each) => pattern.test(each)) + 1;
  assert.ok(line > 0, `a line matching ${pattern} in the variant's source`);
  return line;
};
const sourceText = (page) => page.evaluate(() => window.programSources.kestrune.text);
const textAt = (text, line) => text.split('\n')[line - 1].trim();

// What the page says of the run: the fault's words and line, the blocks
// never given back, the status, the stop shown and the arrows marked.
function saidOf(page) {
  return page.evaluate(() => {
    const section = document.getElementById('kestrune-heading').closest('section');
    const fault = section.querySelector('[data-fault]');
    const svg = section.querySelector('svg[data-memory-picture]');
    return {
      fault: fault && { words: fault.textContent, line: Number(fault.dataset.line), role: fault.getAttribute('role') },
      leaks: [...section.querySelectorAll('[data-leak]')].map((leak) =>
        ({ words: leak.textContent, line: Number(leak.dataset.line) })),
      status: document.getElementById('kestrune-status').textContent,
      marked: [...(svg?.querySelectorAll('[data-from][data-fault]') ?? [])].map((arrow) => arrow.dataset.from),
      label: svg?.getAttribute('aria-label') ?? '',
      // The number of the last stop listed: an item's, or the last of a loop's.
      last: (() => {
        const item = document.querySelector('#kestrune-stops > li:last-child');
        return Number(item?.querySelector('input')?.max ?? item?.textContent.match(/^\d+/)?.[0]);
      })(),
    };
  });
}

async function openVariant(variant, context) {
  if (!existsSync(join(VARIANTS, variant))) {
    context.skip(`no ${variant} build: Kestrune.cpp no longer has the text it changes`);
    return null;
  }
  const opened = await openPage(`/${variant}/`);
  return { ...opened, text: await sourceText(opened.page) };
}

// The first Step: the program stopped at its first line.
async function firstStop(page, program = 'kestrune') {
  await page.click(`#step-${program}`);
  await page.waitForFunction((program) => / stopped at line \d+/.test(document.getElementById(`${program}-status`).textContent),
    {}, program);
}

// Ways to reach the fault: Run from the first stop, letting the program go
// on without stopping; or the fault's line chosen in the source, then one Step.
const REACH = {
  run: async (page) => {
    await firstStop(page);
    await page.click('#run-kestrune');
  },
  'choose, then step': async (page, text, line) => {
    await firstStop(page);
    await page.click(`#kestrune-source li[data-line="${line}"]`);
    await waitForStatus(page, 'kestrune', `Kestrune stopped at line ${line}: ${textAt(text, line)}`);
    await page.click('#step-kestrune');
  },
};

describe('A fault in Kestrune stops it at its line', () => {
  for (const { variant, reach, at, words, arrow } of [
    { variant: 'null-write', reach: 'choose, then step', at: /^\s*\*b = 90;/, arrow: null,
      words: ({ line }) => `Line ${line} writes through b, which is null.` },
    // The first line's `*b` is a reference WriteLine reads through.
    { variant: 'null-read', reach: 'run', at: /rtl::WriteLine\("a: ", a, ", b\^: ", \*b\);/, arrow: null,
      words: ({ line }) => `Line ${line} reads through b, which is null.` },
    { variant: 'freed-write', reach: 'run', at: /^\s*\*b = 7;/, arrow: 'b',
      words: ({ line, text }) => `Line ${line} writes through b into heap block 1, which line ` +
        `${lineOf(text, /^\s*rtl::Release\(block\);/)} gave back.` },
    { variant: 'outside-read', reach: 'run', at: /b\[kBlockLength\]/, arrow: 'b',
      words: ({ line }) => `Line ${line} reads through b outside every block and variable the program has.` },
    // A pointer kept in a heap object: the list's first node's `next`.
    // Block 1 is Kestrune's own, given back before the list's two nodes, 2 and 3.
    { variant: 'freed-member', reach: 'run', at: /^\s*first->next->value = 5;/, arrow: 'heap2.next',
      words: ({ line, text }) => `Line ${line} writes through heap2.next into heap block 3, which line ` +
        `${lineOf(text, /^\s*delete first->next;/)} gave back.` },
  ]) {
    test(`${variant}, reached by ${reach}: said at its line, the pointer marked, status 139`, async (context) => {
      const opened = await openVariant(variant, context);
      if (!opened) return;
      const { page, record, text } = opened;
      const line = lineOf(text, at);
      await REACH[reach](page, text, line);
      const said = await waitFor(`the fault said and the run ended (${variant})`, () => saidOf(page),
        (seen) => seen.fault !== null && seen.status.startsWith('Kestrune ended'));
      assert.deepEqual(said.fault, { words: words({ line, text }), line, role: 'alert' });
      assert.equal(said.status, 'Kestrune ended with status 139');
      assert.deepEqual(said.leaks, [], 'no leaks listed after a fault');
      // The stop shown is the fault's, at its line, with the pointer marked:
      // its arrow, or where a null pointer has none, its box's words.
      const shown = said.label.match(/ at stop (\d+), line (\d+):/);
      assert.deepEqual(shown && [Number(shown[1]), Number(shown[2])], [said.last, line],
        `the picture shows the last stop, the fault's, at its line: ${said.label}`);
      if (arrow) assert.deepEqual(said.marked, [arrow], `${arrow}'s arrow marked as the fault's`);
      else assert.ok(said.label.includes(said.fault.words), `the picture says the fault at b: ${said.label}`);
      await screenshot(page, `fault-${variant}.png`);
      assertStayedHome(record);
      await page.close();
    });
  }

  test('a step past the fault starts a fresh run, the fault\'s words gone', async (context) => {
    const opened = await openVariant('null-write', context);
    if (!opened) return;
    const { page, record } = opened;
    await REACH.run(page);
    await waitForStatus(page, 'kestrune', 'Kestrune ended with status 139');
    await firstStop(page);
    assert.equal((await saidOf(page)).fault, null);
    assertStayedHome(record);
    await page.close();
  });
});

describe('A block never given back', () => {
  test('leak: listed at the end with its size, the call and the line that asked for it', async (context) => {
    const opened = await openVariant('leak', context);
    if (!opened) return;
    const { page, record, text } = opened;
    await REACH.run(page);
    await waitForLines(page, 'kestrune', KESTRUNE);
    assert.deepEqual((await saidOf(page)).leaks, [], 'nothing listed before the end');
    await page.keyboard.press('Enter');
    await waitForStatus(page, 'kestrune', 'Kestrune ended with status 0');
    const line = lineOf(text, /rtl::AllocZeroed\(/);
    const said = await saidOf(page);
    assert.deepEqual(said.leaks,
      [{ words: `Heap block 1, 2000 bytes from \`AllocZeroed\` at line ${line}, was never given back.`, line }]);
    assert.equal(said.fault, null);
    assertStayedHome(record);
    await page.close();
  });

  test('both programs as they are: nothing listed, no fault', async () => {
    const { page, record } = await openPage('/');
    for (const program of ['kestrune', 'moravane']) {
      await firstStop(page, program);
      await runToItsEnd(page, program);
      const faults = await page.$eval(`#${program}-faults`, (element) => element.innerHTML);
      assert.equal(faults, '', `${program}: no fault and no block left`);
    }
    assertStayedHome(record);
    await page.close();
  });
});

// axe-core's WCAG 2.2 A and AA rules and best practices with a fault's words
// and a leak's shown, on a phone in the dark scheme and on a desktop in the light.
describe('The words of a fault and of a leak, for every reader', () => {
  for (const { variant, viewport, scheme, shown } of [
    { variant: 'freed-write', viewport: { width: 375, height: 800, isMobile: true, hasTouch: true }, scheme: 'dark',
      shown: '[data-fault]' },
    { variant: 'leak', viewport: { width: 1280, height: 900 }, scheme: 'light', shown: '[data-leak]' },
  ]) {
    test(`${variant} at ${viewport.width} px in the ${scheme} scheme: no violation`, async (context) => {
      if (!existsSync(join(VARIANTS, variant))) {
        context.skip(`no ${variant} build: Kestrune.cpp no longer has the text it changes`);
        return;
      }
      const { page, record } = await openPage(`/${variant}/`, {
        viewport,
        prepare: (page) => page.emulateMediaFeatures([{ name: 'prefers-color-scheme', value: scheme }]),
      });
      await REACH.run(page);
      if (variant === 'leak') {
        await waitForLines(page, 'kestrune', KESTRUNE);
        await page.keyboard.press('Enter');
      }
      await page.waitForSelector(shown);
      const violations = await axeViolations(page);
      assert.deepEqual(violations, []);
      assertStayedHome(record);
      await page.close();
    });
  }
});

// Learners' mistakes, each a program of its own (tests/web/mistakes/, on a
// page of its own at /NAME/): each said at its line in words, the status a
// Linux shell shows for it; stepped (Run from the first stop, the fault's stop
// shown), and under a plain Run where the shipped module stops there too (a
// trap, an abort), where the page finds the line by running the stepping
// build again on the same input. `input`: the line the user types; `at`: the
// line of the fault, in the program's first file or in `file`; `plain`: said
// under a plain Run too; `rows`: the variables the fault's stop shows, every
// frame's, the innermost first (those of main declared before the run too).
const LINE = (pattern) => (text) => lineOf(text, pattern);
const MISTAKES = [
  { name: 'divide', input: '0', at: LINE(/return total \/ b;/), kind: 'divide', status: 136, plain: true,
    words: ({ line }) => `Line ${line} divides by b, which is 0.`, rows: ['total', 'b', 'b'] },
  { name: 'minusone', input: '-1', at: LINE(/smallest \/ b/), kind: 'divide', status: 136, plain: true,
    words: ({ line }) => `Line ${line} divides -2,147,483,648 by b, which is -1: the result does not fit in 32 bits.` },
  { name: 'leftover', input: '0', at: LINE(/7 % count;/), kind: 'divide', status: 136, plain: true,
    words: ({ line }) => `Line ${line} takes the remainder of a division by count, which is 0.` },
  { name: 'recursion', at: LINE(/return depth\(n \+ 1\) \+ here;/), kind: 'stack', status: 139, plain: true,
    words: ({ text }) => new RegExp(`^The stack ran out in depth\\(n\\), \\d{1,3}(,\\d{3})* calls deep; ` +
      `the calls started at line ${lineOf(text, /depth\(1\)/)}\\.$`) },
  { name: 'hugealloc', input: '100000000', at: LINE(/new int\[count\];/), kind: 'memory', status: 134, plain: true,
    words: ({ line }) => `Line ${line} asks for 400,000,000 bytes; the page has 16 MiB.` },
  { name: 'doubledelete', input: '2.5', at: (text) => lineOf(text, /delete price;/) + 1, kind: 'given back twice', status: 134,
    plain: true, words: ({ line }) => `Line ${line} gives back heap block 1, which line ${line - 1} gave back already.` },
  { name: 'badfree', input: '3', at: LINE(/delete p;/), kind: 'not handed out', status: 134, plain: true,
    words: ({ line }) => `Line ${line} gives back a pointer that no new or malloc handed out.` },
  { name: 'offbyone', at: LINE(/arr\[i\] = i \* i;/), kind: 'outside', status: 139,
    words: ({ line }) => `Line ${line} writes arr[5], one past the end of arr (5 elements).` },
  { name: 'globalpast', at: LINE(/scores\[i\] = 10 \* i;/), kind: 'outside', status: 139,
    words: ({ line }) => `Line ${line} writes scores[4], one past the end of scores (4 elements).` },
  { name: 'memberpast', at: LINE(/stack\.items\[i\] = i \+ 1;/), kind: 'outside', status: 139,
    words: ({ line }) => `Line ${line} writes stack.items[3], one past the end of stack.items (3 elements).` },
  { name: 'pastfreed', at: LINE(/end\[0\]/), kind: 'outside', status: 139,
    words: ({ line, text }) => `Line ${line} reads through end just past the end of heap block 1, which line ` +
      `${lineOf(text, /delete\[\] numbers;/)} gave back.` },
  { name: 'returnedframe', at: LINE(/\*counter\);/), kind: 'returned', status: 139,
    words: ({ line }) => `Line ${line} reads through counter into a frame that has returned: count of Counter.` },
  { name: 'nullmember', at: LINE(/p->next = nullptr;/), kind: 'null', status: 139,
    words: ({ line }) => `Line ${line} writes through p, which is null.` },
  { name: 'copyfreed', at: LINE(/\*where = there;/), kind: 'given back', status: 139,
    words: ({ line, text }) => `Line ${line} writes through where into heap block 1, which line ` +
      `${lineOf(text, /delete where;/)} gave back.` },
  { name: 'failedassert', at: LINE(/assert\(count > 0\);/), kind: 'assert', status: 134,
    words: ({ line }) => `Line ${line} asserts count > 0, which is false.` },
  { name: 'aborts', at: LINE(/std::abort\(\);/), kind: 'abort', status: 134, plain: true,
    words: ({ line }) => `Line ${line} calls abort, which ends the program at once.` },
  { name: 'elsewhere', file: 'elsewhere-share.cpp', input: '0', at: LINE(/total \/ parts;/), kind: 'divide', status: 136,
    plain: true, words: ({ line }) => `Line ${line} of elsewhere-share.cpp divides by parts, which is 0.`,
    rows: ['total', 'parts', 'parts'] },
];

// What the page says of a mistake's run: every fault element outside the
// picture (exactly one, with its words), the status, the stop the picture shows.
function mistakeSaid(page, program) {
  return page.evaluate((program) => {
    const section = document.querySelector(`section[data-program="${program}"]`);
    const faults = [...section.querySelectorAll('[data-fault]')].filter((element) => !element.closest('svg'));
    const svg = section.querySelector('svg[data-memory-picture]');
    return {
      faults: faults.map((fault) => ({ kind: fault.dataset.fault, line: Number(fault.dataset.line), file: fault.dataset.file ?? null,
        words: fault.textContent, role: fault.getAttribute('role') })),
      status: document.getElementById(`${program}-status`).textContent,
      picture: svg?.getAttribute('aria-label') ?? null,
      rows: [...section.querySelectorAll('.memory li[data-name]')].map((row) => row.dataset.name),
    };
  }, program);
}

describe('A learner\'s mistake said at its line', () => {
  for (const mistake of MISTAKES) {
    for (const how of mistake.plain ? ['stepped', 'plain Run'] : ['stepped']) {
      test(`${mistake.name}, ${how}: its words at its line, status ${mistake.status}`, async () => {
        const { name, input, file } = mistake;
        const { page, record } = await openPage(`/${name}/`);
        const text = await page.evaluate((name, file) => {
          const source = window.programSources[name];
          return file ? source.others.find((other) => other.file === file).text : source.text;
        }, name, file ?? null);
        const line = mistake.at(text);
        if (how === 'stepped') await firstStop(page, name);
        await page.click(`#run-${name}`);
        if (input !== undefined) {
          await page.keyboard.type(input);
          await page.keyboard.press('Enter');
        }
        const said = await waitFor(`${name}'s fault said and its run ended`, () => mistakeSaid(page, name),
          (seen) => seen.faults.length > 0 && / ended with status /.test(seen.status));
        const title = name[0].toUpperCase() + name.slice(1);
        assert.equal(said.status, `${title} ended with status ${mistake.status}`);
        assert.equal(said.faults.length, 1, `one fault said: ${JSON.stringify(said.faults)}`);
        const [fault] = said.faults;
        const words = mistake.words({ line, text });
        if (words instanceof RegExp) assert.match(fault.words, words);
        else assert.equal(fault.words, words);
        assert.deepEqual({ kind: fault.kind, line: fault.line, file: fault.file, role: fault.role },
          { kind: mistake.kind, line, file: file ?? null, role: 'alert' });
        if (how === 'stepped') {
          assert.match(said.picture ?? '', new RegExp(` at stop \\d+, line ${line}:`), 'the fault\'s stop drawn');
          if (mistake.rows) assert.deepEqual(said.rows, mistake.rows, 'the variables of every frame at the fault');
        } else {
          assert.equal(said.picture, null, 'no picture after a plain Run');
        }
        await screenshot(page, `mistake-${name}-${how === 'stepped' ? 'stepped' : 'run'}.png`);
        assertStayedHome(record);
        await page.close();
      });
    }
  }
});

describe('A pointer just past a block', () => {
  test('mallocend: past a malloc block no pointer types, then past it given back, said so, not "outside"',
    async () => {
      const program = 'mallocend';
      const { page, record } = await openPage(`/${program}/`);
      const text = await page.evaluate((name) => window.programSources[name].text, program);
      const endSays = () => page.evaluate((program) => {
        const item = document.querySelector(`#${program}-memory li[data-name="end"]`);
        return item ? [...item.childNodes].filter((node) => node.nodeName !== 'UL').map((node) => node.textContent)
          .join('') : '';
      }, program);
      await firstStop(page, program);
      for (const [pattern, says] of [
        [/block != end/, /end points just past the end of heap block 1\b/],
        [/Given back/, /end points just past the end of a block given back by free\b/],
      ]) {
        const line = lineOf(text, pattern);
        await page.click(`#${program}-source li[data-line="${line}"]`);
        await waitForStatus(page, program, `Mallocend stopped at line ${line}: ${textAt(text, line)}`);
        const seen = await endSays();
        assert.match(seen, says);
        assert.doesNotMatch(seen, /outside/);
      }
      assertStayedHome(record);
      await page.close();
    });
});
