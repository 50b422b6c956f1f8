// Each line's effect in one sentence under the picture, from the stop before
// the line against the stop after it: what it stored and through which
// pointer, where it aimed a pointer and where that pointed before, the block
// it was handed or gave back with the pointers left dangling, what it wrote,
// or that it changed nothing; at stops of both programs and of learners'
// copies; in the saved picture; readable in both colour schemes.
import { describe, test } from 'node:test';
import assert from 'node:assert/strict';
import { existsSync } from 'node:fs';
import { join } from 'node:path';
import { VARIANTS, assertStayedHome, axeViolations, openPage, runToItsEnd } from './browser.mjs';
import { shown, step, waitForShown } from './stops.mjs';
import { effectOf, stopBefore } from './exercise_steps.mjs';

const built = (variant) => (existsSync(join(VARIANTS, variant, 'kestrune-stepping.js')) ? false
  : `the ${variant} build was not made: Kestrune.cpp lacks what it changes`);

// [the line run, the sentence said at the stop after it], in the order the program runs them.
const CASES = {
  kestrune: [
    [/^\s*a = 45;/, '`a = 45;` stored 45 in a.'],
    [/^\s*b = &a;/, '`b = &a;` made b point to a; it was null.'],
    [/rtl::WriteLine\("a: "/, '`rtl::WriteLine(…)` wrote a line; no variable changed.'],
    [/^\s*\*b = 90;/, '`*b = 90;` stored 90 in a, through b.'],
    [/AllocZeroed/, '`block = static_cast<PBlock>(rtl::AllocZeroed(sizeof(TBlock)));` got heap block 1 from AllocZeroed; '
      + 'made block point to heap block 1; it was null.'],
    [/^\s*\(\*block\)\[i\] =/, '`(*block)[i] = static_cast<TInt16>(i + 1234);` stored 1234 in element 0 of heap block 1, through block.'],
    [/^\s*b = &\(\*block\)\[0\];/, '`b = &(*block)[0];` made b point to element 0 of heap block 1; it pointed to a.'],
    [/rtl::Release\(block\);/, '`rtl::Release(block);` gave heap block 1 back; b and block still point into it.'],
  ],
  moravane: [
    [/^\s*a = 45;/, '`a = 45;` stored 45 in a.'],
    [/RtlMoveMemory\(&b, &a, 2\);/, '`RtlMoveMemory(&b, &a, 2);` stored 45 in b.'],
    [/WriteConsoleA\(/, /^`WriteConsoleA\(…\)` wrote a line(; stored 14 in count)?\.|no variable changed\.$/],
    [/^\s*RtlMoveMemory\(&a, &b, 2\);/, '`RtlMoveMemory(&a, &b, 2);` stored 90 in a.'],
    [/array\.Create\(/, '`array.Create(0, 999);` stored 1000 in array.count_; got heap block 1 from Create; '
      + 'made array.elements_ point to element 0 of heap block 1; it was null.'],
    [/^\s*array\.Lock\(\);/, '`array.Lock();` stored 1 in array.locks_.'],
    [/array\.Erase\(\);/, '`array.Erase();` stored 0 in array.count_; made array.elements_ null; it pointed to element 0 of '
      + 'heap block 1; gave heap block 1 back.'],
  ],
};

// Each case: the program run to its line, one Step, the sentence read.
async function sentences(page, program, cases) {
  for (const [pattern, expected] of cases) {
    await stopBefore(page, program, pattern);
    await step(page, program);
    const said = await effectOf(page, program);
    if (expected instanceof RegExp) assert.match(said ?? '', expected, `after ${pattern}`);
    else assert.equal(said, expected, `after ${pattern}`);
  }
}

describe('The line just run, said in words under the picture', () => {
  for (const program of Object.keys(CASES)) {
    test(`${program}: what each line did, at stops that store, aim, write, take and give back`, async () => {
      const { page, record } = await openPage();
      await step(page, program);
      assert.equal(await effectOf(page, program), null, 'the first stop has no line run before it');
      await sentences(page, program, CASES[program]);
      await runToItsEnd(page, program);
      assertStayedHome(record);
      await page.close();
    });
  }

  test('a learner\'s copy: new locals, a structure and an array, said as they are made', { skip: built('learner-edit') }, async () => {
    const { page, record } = await openPage('/learner-edit/');
    await sentences(page, 'kestrune', [
      [/TInt16 unused = 3;/, '`TInt16 unused = 3;` made unused, holding 3.'],
      [/Pair pair = /, '`Pair pair = {-7, 70000};` made pair, holding { small: -7, large: 70000 }.'],
      [/TInt16 row\[3\]/, '`TInt16 row[3] = {11, -22, 33};` made row, holding [11, -22, 33].'],
      [/^\s*a = 45;/, '`a = 45;` stored 45 in a.'],
      [/^\s*\*b = 90;/, '`*b = 90;` stored 90 in a, through b.'],
    ]);
    await runToItsEnd(page, 'kestrune');
    assertStayedHome(record);
    await page.close();
  });

  test('a learner\'s copy with a reference and a list: a reference made, a node\'s next aimed at a new node', { skip: built('scopes') }, async () => {
    const { page, record } = await openPage('/scopes/');
    await sentences(page, 'kestrune', [
      // A reference refers to its object: it points nowhere of its own.
      [/TInt16& r = a;/, '`TInt16& r = a;` made r, referring to a.'],
      [/Node\* first = new Node/, /^`Node\* first = new Node\{1, nullptr\};` got heap block 2 from new Node; made first, pointing to heap block 2\.$/],
      [/first->next = new Node/, '`first->next = new Node{2, first};` got heap block 3 from new Node; made next of heap block 2 point to '
        + 'heap block 3; it was null.'],
    ]);
    await runToItsEnd(page, 'kestrune');
    assertStayedHome(record);
    await page.close();
  });

  test('looked back at, a stop says its own line\'s effect; the saved picture carries it under the drawing', async () => {
    const { page, record } = await openPage();
    await stopBefore(page, 'kestrune', /^\s*\*b = 90;/);
    const after = await step(page, 'kestrune');
    const stored = await effectOf(page, 'kestrune');
    await step(page, 'kestrune');
    assert.equal(await effectOf(page, 'kestrune'), '`rtl::WriteLine(…)` wrote a line; no variable changed.');
    await page.keyboard.press('ArrowLeft');
    await waitForShown(page, 'kestrune', after.passed);
    assert.equal(await effectOf(page, 'kestrune'), stored);
    const saved = await page.evaluate(async () => {
      const made = URL.createObjectURL;
      let blob = null;
      URL.createObjectURL = (given) => { blob = given; return made(given); };
      document.querySelector('#kestrune-memory-picture button').click();
      URL.createObjectURL = made;
      return blob.text();
    });
    const file = new DOMParserLike(saved);
    assert.ok(file.texts.includes('`*b = 90;` stored 90 in a, through b.'), `the saved file's texts: ${file.texts.join(' | ')}`);
    assert.ok(file.captionBelowDrawing, 'the sentence is under the drawing, inside the picture\'s height');
    await runToItsEnd(page, 'kestrune');
    assertStayedHome(record);
    await page.close();
  });

  for (const scheme of ['light', 'dark']) {
    test(`readable in the ${scheme} scheme: axe-core finds nothing with the sentence shown`, async () => {
      const { page, record } = await openPage('/', {
        prepare: (page) => page.emulateMediaFeatures([{ name: 'prefers-color-scheme', value: scheme }]),
      });
      await stopBefore(page, 'kestrune', /^\s*\*b = 90;/);
      await step(page, 'kestrune');
      assert.ok(await effectOf(page, 'kestrune'));
      assert.deepEqual(await axeViolations(page), []);
      assert.equal((await shown(page, 'kestrune')).current > 0, true);
      await runToItsEnd(page, 'kestrune');
      assertStayedHome(record);
      await page.close();
    });
  }
});

// The saved SVG's texts, in order, and whether the last of them (the
// sentence) stands below every other and within the picture's height.
class DOMParserLike {
  constructor(text) {
    const texts = [...text.matchAll(/<text[^>]* y="([\d.]+)"[^>]*>([^<]*)<\/text>/g)]
      .map(([, y, words]) => ({ y: Number(y), words: words.replace(/&lt;/g, '<').replace(/&gt;/g, '>').replace(/&amp;/g, '&') }));
    this.texts = texts.map((each) => each.words);
    const height = Number(/<svg[^>]* height="([\d.]+)"/.exec(text)?.[1]);
    const last = texts.at(-1);
    this.captionBelowDrawing = Boolean(last) && texts.every((each) => each.y <= last.y) && last.y < height;
  }
}
