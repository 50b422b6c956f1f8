// The learner acting: predicting what the next line does before its stop is
// shown, and being marked; filling in a stop's picture and having it
// checked; the links that open either. The questions come from the stops (the one before
// the line against the one after): a value changed (decimal or hex), a
// pointer aimed elsewhere (chosen in a list or by a click on the picture's
// box), what a line writes; a loop asks on its first pass only; a line that
// changes nothing asks nothing. On both programs, a learner's list and the
// tests' std list; keyboard only; axe-core with a question shown.
import { describe, test } from 'node:test';
import assert from 'node:assert/strict';
import { after } from 'node:test';
import { cpSync, existsSync, mkdtempSync, rmSync } from 'node:fs';
import { tmpdir } from 'node:os';
import { join } from 'node:path';
import { pathToFileURL } from 'node:url';
import {
  PROGRAMS, SHIPPED, SITE, VARIANTS, assertStayedHome, axeViolations, openPage, runToItsEnd, screenshot, waitFor,
} from './browser.mjs';
import { reachStop, shown, step, stepOn, waitForShown, waitForStop } from './stops.mjs';
import { effectOf, stopBefore } from './exercise_steps.mjs';

const built = (variant) => (existsSync(join(VARIANTS, variant, 'kestrune-stepping.js')) ? false
  : `the ${variant} build was not made: Kestrune.cpp lacks what it changes`);

// The questions shown in the program's section, and what shows beside them.
const asked = (page, program) => page.evaluate((program) => {
  const section = document.getElementById(`${program}-heading`).closest('section');
  const visible = (element) => Boolean(element) && !element.closest('[hidden]') && element.getBoundingClientRect().height > 0
    && getComputedStyle(element).visibility !== 'hidden';
  const questions = [...section.querySelectorAll('[data-question]')].filter(visible).map((question) => ({
    about: question.dataset.about,
    text: question.querySelector('label').textContent,
    field: question.querySelector('select') ? 'choice' : 'field',
    verdict: question.dataset.verdict ?? null,
    why: question.querySelector('.exercise-verdict')?.hidden ? null : question.querySelector('.exercise-verdict')?.textContent ?? null,
  }));
  const score = section.querySelector('[data-score]');
  return {
    questions,
    score: visible(score) ? score.dataset.score : null,
    picture: visible(document.querySelector(`#${program}-memory-picture svg`)),
    rows: [...section.querySelectorAll(`#${program}-memory li[data-name]`)].filter(visible).length,
    terminal: visible(section.querySelector('.layer-place .terminal, .layer-place .xterm')),
    names: [...section.querySelectorAll(`#${program}-memory li[data-name]`)].map((row) => row.dataset.name),
    keyboard: document.activeElement?.id ?? '',
  };
}, program);

const waitForQuestions = (page, program, done = (state) => state.questions.length > 0) =>
  waitFor(`${program}'s questions`, () => asked(page, program), done);

// Predicting turned on by its checkbox, its code arrived.
async function predictOn(page, program) {
  await page.click(`#predict-${program}`);
  await page.waitForSelector(`#${program}-questions`, { hidden: true });
}

// Step by the keyboard: the stop shown at once, or its questions.
async function stepAsked(page, program) {
  const { passed } = await shown(page, program);
  await page.focus(`#step-${program}`);
  await page.keyboard.press('Enter');
  await waitForStop(page, program, passed);
  return asked(page, program);
}

describe('The exercises\' code', () => {
  test('fetched only when a mode is turned on: not with the page, not at the first Step', async () => {
    const { page, record } = await openPage();
    await step(page, 'kestrune');
    const fetched = () => record.requests.filter((url) => /\/exercise(-code\.js|s\.css)$/.test(url)).length;
    assert.equal(fetched(), 0);
    await predictOn(page, 'kestrune');
    await waitFor('its script and its stylesheet requested', fetched, (count) => count >= 2);
    await predictOn(page, 'moravane');
    assert.equal(fetched(), 2, 'each once for the whole page');
    await runToItsEnd(page, 'kestrune');
    assertStayedHome(record);
    await page.close();
  });
});

describe('Predict before each Step', () => {
  test('kestrune: a wrong value, a pointer chosen by a click on its target, what a line writes; the marks, the score', async () => {
    const { page, record } = await openPage();
    await predictOn(page, 'kestrune');
    await stopBefore(page, 'kestrune', /^\s*\*b = 90;/);
    assert.deepEqual((await asked(page, 'kestrune')).questions, [], 'running to a line asks nothing');
    let state = await stepAsked(page, 'kestrune');
    assert.deepEqual(state.questions.map(({ about, text, field, verdict }) => ({ about, text, field, verdict })),
      [{ about: 'a', text: 'What does a hold after *b = 90;?', field: 'field', verdict: null }]);
    assert.deepEqual([state.picture, state.rows, state.terminal, await effectOf(page, 'kestrune')], [false, 0, false, null],
      'nothing of the line\'s result shows before the answer');
    assert.equal(state.keyboard, 'kestrune-question-1', 'the keyboard is in the question');
    await page.keyboard.type('45');
    await page.keyboard.press('Enter');
    state = await waitForQuestions(page, 'kestrune', (now) => now.questions[0]?.verdict !== null);
    assert.deepEqual([state.questions[0].verdict, state.questions[0].why],
      ['wrong', 'You said 45. a now holds 90: `*b = 90;` stored 90 through b, and b points to a.']);
    assert.deepEqual([state.score, state.picture, state.terminal, state.keyboard], ['0 of 1', true, true, 'step-kestrune']);
    assert.ok(await page.$('#kestrune-memory-picture [data-box="a"][data-changed]'), 'a marked changed in the picture');
    assert.equal(await effectOf(page, 'kestrune'), '`*b = 90;` stored 90 in a, through b.');
    // The README's picture of a question answered wrong: the question, its mark and the stop shown.
    await screenshot(page, 'exercise-predict.png', { clip: await page.evaluate(() => {
      const from = document.getElementById('kestrune-questions').getBoundingClientRect();
      const to = document.querySelector('#kestrune-memory [data-effect]').getBoundingClientRect();
      return { x: from.left - 8, y: from.top + window.scrollY - 8, width: from.width + 16, height: to.bottom - from.top + 16 };
    }), captureBeyondViewport: true });

    // The next line writes: what it writes, as written.
    state = await stepAsked(page, 'kestrune');
    assert.deepEqual(state.questions.map(({ about, text }) => [about, text]), [['output', 'What does this line write?']]);
    await page.keyboard.type('a: 90, b^: 90');
    await page.keyboard.press('Enter');
    state = await waitForQuestions(page, 'kestrune', (now) => now.questions[0]?.verdict !== null);
    assert.deepEqual([state.questions[0].verdict, state.score], ['right', '1 of 2']);

    // A pointer aimed elsewhere: its target chosen by a click on the box in the picture before the line.
    await stopBefore(page, 'kestrune', /^\s*b = &\(\*block\)\[0\];/);
    state = await stepAsked(page, 'kestrune');
    assert.deepEqual(state.questions.map(({ about, field }) => [about, field]), [['b', 'choice']]);
    const cell = await page.$('#kestrune-questions svg [data-box="heap1[0]"] rect');
    assert.ok(cell, 'the picture before the line draws element 0 of heap block 1');
    await cell.click();
    assert.equal(await page.$eval('#kestrune-question-1', (select) => select.value), 'heap1[0]');
    await page.click('#kestrune-questions button[type="submit"]');
    state = await waitForQuestions(page, 'kestrune', (now) => now.questions[0]?.verdict !== null);
    assert.deepEqual([state.questions[0].verdict, state.questions[0].why, state.score],
      ['right', 'Right: b now points to element 0 of heap block 1.', '2 of 3']);
    await runToItsEnd(page, 'kestrune');
    assertStayedHome(record);
    await page.close();
  });

  test('Back and Forward while a question waits: the stops passed looked at, the question not asked again', async () => {
    const { page, record } = await openPage();
    await predictOn(page, 'kestrune');
    const before = await stopBefore(page, 'kestrune', /^\s*\*b = 90;/);
    let state = await stepAsked(page, 'kestrune');
    assert.equal(state.questions.length, 1);
    await page.click('[data-move="back"]');
    await waitForShown(page, 'kestrune', before.passed);
    state = await asked(page, 'kestrune');
    assert.deepEqual([state.questions, state.picture, state.terminal], [[], true, true]);
    await page.click('[data-move="forward"]');
    await waitForShown(page, 'kestrune', before.passed + 1);
    state = await asked(page, 'kestrune');
    assert.deepEqual([state.questions, state.picture, state.score], [[], true, null], 'looked at, not asked; nothing scored');
    await runToItsEnd(page, 'kestrune');
    assertStayedHome(record);
    await page.close();
  });

  // Each program's loop: its body's line, the element it stores to, then its header.
  const LOOPS = { kestrune: /^\s*\(\*block\)\[i\] =/, moravane: /^\s*array\[index\] =/ };
  for (const [program, body] of Object.entries(LOOPS)) {
    test(`${program}: a loop asks on its first pass only; an answer in hex; Show me marks nothing wrong`, async () => {
      const { page, record } = await openPage();
      await predictOn(page, program);
      await stopBefore(page, program, body);
      let state = await stepAsked(page, program);
      assert.deepEqual(state.questions.map(({ about }) => about), ['heap1[0]']);
      await page.keyboard.type('0x4D2');
      await page.keyboard.press('Enter');
      state = await waitForQuestions(page, program, (now) => now.questions[0]?.verdict !== null);
      assert.deepEqual([state.questions[0].verdict, state.score], ['right', '1 of 1'], '0x4D2 is 1234');
      // The header's step: its counter, given by Show me.
      state = await stepAsked(page, program);
      assert.equal(state.questions.length, 1, JSON.stringify(state.questions));
      await page.click(`#${program}-questions button[type="button"]`);
      state = await waitForQuestions(page, program, (now) => now.questions[0]?.verdict !== null);
      assert.deepEqual([state.questions[0].verdict, state.score, state.picture], ['shown', '1 of 1', true]);
      for (let pass = 0; pass < 2; ++pass) {
        state = await stepAsked(page, program);
        assert.deepEqual([state.questions, state.picture], [[], true], 'the second pass asks nothing and shows its stop');
      }
      await runToItsEnd(page, program);
      assertStayedHome(record);
      await page.close();
    });
  }

  // Every program of the list, by the keyboard alone: each question answered
  // by typing or by the arrow keys in its choice, Check by Tab and Enter;
  // each question about a row the stop has, or about what the line writes.
  for (const program of PROGRAMS) {
    test(`${program.name}: keyboard only, each question about a row of the stop or its output; axe-core with one shown`, async () => {
      const { page, record } = await openPage(program.address);
      await page.focus(`#predict-${program.name}`);
      await page.keyboard.press('Space');
      await page.waitForSelector(`#${program.name}-questions`, { hidden: true });
      let questions = 0;
      // A wait for its input asks nothing: its lines are typed there, for the lines after it to ask.
      const input = [...program.input];
      for (let count = 0; count < 16; ++count) {
        if (!await stepOn(page, program.name, input)) break;
        const state = await asked(page, program.name);
        if (state.questions.length === 0) continue;
        if (questions === 0) {
          for (const scheme of ['light', 'dark']) {
            await page.emulateMediaFeatures([{ name: 'prefers-color-scheme', value: scheme }]);
            assert.deepEqual(await axeViolations(page), [], `axe-core in the ${scheme} scheme, a question shown`);
          }
        }
        questions += state.questions.length;
        for (const each of state.questions) {
          if (each.field === 'choice') await page.keyboard.press('ArrowDown');
          else await page.keyboard.type('0');
          await page.keyboard.press('Tab');
        }
        assert.equal(await page.evaluate(() => document.activeElement.textContent), 'Check');
        await page.keyboard.press('Enter');
        const marked = await waitForQuestions(page, program.name, (now) => now.questions.every((each) => each.verdict));
        for (const each of marked.questions) {
          assert.match(each.verdict, /^(right|wrong)$/);
          assert.ok(each.about === 'output' || marked.names.includes(each.about), `${each.about} is a row of the stop`);
        }
      }
      assert.ok(questions > 0, 'some line asked');
      assertStayedHome(record);
      await page.close();
    });
  }

  test('a learner\'s list: where a node\'s next points after the line that links it', { skip: built('scopes') }, async () => {
    const { page, record } = await openPage('/scopes/');
    await predictOn(page, 'kestrune');
    await stopBefore(page, 'kestrune', /first->next = new Node/);
    let state = await stepAsked(page, 'kestrune');
    assert.deepEqual(state.questions.map(({ about, text }) => [about, text]),
      [['heap2.next', 'Where does next of heap block 2 point after first->next = new Node{2, first};?']]);
    await page.select('#kestrune-question-1', 'heap3');
    await page.click('#kestrune-questions button[type="submit"]');
    state = await waitForQuestions(page, 'kestrune', (now) => now.questions[0]?.verdict !== null);
    assert.deepEqual([state.questions[0].verdict, state.score], ['right', '1 of 1']);
    await runToItsEnd(page, 'kestrune');
    assertStayedHome(record);
    await page.close();
  });

  test('the tests\' std list: where its node points on the loop\'s next pass, then what the program writes', async () => {
    const { page, record } = await openPage('/test-programs/');
    await predictOn(page, 'linkedlist');
    await stopBefore(page, 'linkedlist', /std::cout << node->value/);
    const second = await page.$eval('#linkedlist-memory li[data-name="second"]', (row) => row.dataset.target);
    // The stream keeps what the loop's body writes until its line ends: the body asks nothing.
    let state = await stepAsked(page, 'linkedlist');
    assert.deepEqual([state.questions, state.picture], [[], true]);
    state = await stepAsked(page, 'linkedlist');
    assert.deepEqual(state.questions.map(({ about, field }) => [about, field]), [['node', 'choice']]);
    await page.select('#linkedlist-question-1', second);
    await page.click('#linkedlist-questions button[type="submit"]');
    state = await waitForQuestions(page, 'linkedlist', (now) => now.questions[0]?.verdict !== null);
    assert.deepEqual([state.questions[0].verdict, state.score], ['right', '1 of 1']);
    await stopBefore(page, 'linkedlist', /std::cout << "null\\n"/);
    state = await stepAsked(page, 'linkedlist');
    assert.deepEqual(state.questions.map(({ about }) => about), ['output']);
    await page.keyboard.type('10 -> 20 -> null');
    await page.keyboard.press('Enter');
    state = await waitForQuestions(page, 'linkedlist', (now) => now.questions[0]?.verdict !== null);
    assert.deepEqual([state.questions[0].verdict, state.questions[0].why, state.score],
      ['wrong', 'You said 10 -> 20 -> null. The line wrote "10 -> 20 -> 30 -> null".', '1 of 2']);
    assertStayedHome(record);
    await page.close();
  });
});

// The stop being filled in: each field and choice in the picture, with its
// verdict; whether arrows, the panel's rows or the line's effect show.
const filling = (page, program) => page.evaluate((program) => {
  const block = document.getElementById(`${program}-fill-in`);
  const visible = (element) => Boolean(element) && !element.closest('[hidden]') && element.getBoundingClientRect().height > 0;
  const fields = [...(block?.querySelectorAll('[data-fill], [data-fill-target]') ?? [])].filter(visible).map((field) => ({
    box: field.dataset.fill ?? field.dataset.fillTarget,
    kind: field.dataset.fill !== undefined ? 'value' : 'target',
    inBox: field.closest('[data-box]')?.dataset.box ?? null,
    verdict: field.dataset.verdict ?? null,
    options: field.tagName === 'SELECT' ? [...field.options].map((option) => option.value) : null,
  }));
  return {
    on: visible(block),
    fields,
    arrows: block ? block.querySelectorAll('[data-from]').length : 0,
    rows: [...document.querySelectorAll(`#${program}-memory li[data-name]`)].filter(visible).length,
    picture: visible(document.querySelector(`#${program}-memory-picture svg`)),
    effect: visible(document.querySelector(`#${program}-memory [data-effect]`)),
    result: block?.querySelector('[data-fill-result]')?.textContent ?? null,
    exercise: [...document.querySelectorAll('a.exercise-link')].filter(visible).map((link) => link.getAttribute('href')),
  };
}, program);

const waitForFilling = (page, program, on = true) =>
  waitFor(`${program}'s stop ${on ? '' : 'no longer '}filled in`, () => filling(page, program), (state) => state.on === on);

describe('Fill in this stop', () => {
  test('kestrune after Release: a dangling pointer, one wrong arrow and one wrong value marked; Show the answer; Back ends it', async () => {
    const { page, record } = await openPage();
    await stopBefore(page, 'kestrune', /rtl::Release\(block\);/);
    const at = await step(page, 'kestrune');
    await page.click('#fill-kestrune');
    let state = await waitForFilling(page, 'kestrune');
    assert.deepEqual([state.arrows, state.rows, state.picture, state.effect], [0, 0, false, false],
      'no arrow, no value of the panel, no sentence while filling in');
    const byBox = Object.fromEntries(state.fields.map((field) => [field.box, field]));
    assert.deepEqual([byBox.a?.kind, byBox.b?.kind, byBox.block?.kind], ['value', 'target', 'target']);
    for (const field of state.fields) assert.equal(field.inBox, field.box, 'each field inside its own box');
    for (const target of ['freed', 'null', 'unknown', 'a', 'b', 'block']) assert.ok(byBox.b.options.includes(target), target);
    assert.deepEqual(byBox.b.options, byBox.block.options, 'every pointer the same choices');
    // b's arrow set by a click on b's box, then on a's: wrong, it points into the block given back.
    for (const box of ['b', 'a']) await (await page.$(`#kestrune-fill-in [data-box="${box}"] > rect`)).click({ offset: { x: 4, y: 4 } });
    assert.equal(await page.$eval('#kestrune-fill-in [data-fill-target="b"]', (select) => select.value), 'a');
    await page.select('#kestrune-fill-in [data-fill-target="block"]', 'freed');
    await page.type('#kestrune-fill-in [data-fill="a"]', '45');
    await page.click('#kestrune-fill-in .exercise-buttons button');
    state = await waitFor('the verdicts', () => filling(page, 'kestrune'), (now) => now.fields.every((field) => field.verdict));
    const verdicts = Object.fromEntries(state.fields.map((field) => [field.box, field.verdict]));
    assert.deepEqual([verdicts.a, verdicts.b, verdicts.block], ['wrong', 'wrong', 'right']);
    assert.equal(state.result, '1 of 3 right; not right: where b points, a.');
    assert.deepEqual(state.exercise, [`#kestrune-stop-${at.passed}-fill`]);
    // The README's picture of a stop filled in and checked.
    await (await page.$('#kestrune-fill-in')).screenshot({ path: join(process.env.SCREENSHOTS, 'exercise-fill.png') });
    // Show the answer: the picture as it is.
    await page.click('#kestrune-fill-in .exercise-buttons button:nth-of-type(2)');
    state = await waitForFilling(page, 'kestrune', false);
    assert.deepEqual([state.picture, state.rows > 0, state.effect], [true, true, true]);
    // Filling in again, then leaving the stop: it ends.
    await page.click('#fill-kestrune');
    await waitForFilling(page, 'kestrune');
    await page.click('[data-move="back"]');
    await waitForShown(page, 'kestrune', at.passed - 1);
    state = await waitForFilling(page, 'kestrune', false);
    assert.equal(state.picture, true);
    await runToItsEnd(page, 'kestrune');
    assertStayedHome(record);
    await page.close();
  });

  test('every program: each value\'s box holds a field and each pointer a choice, all answered right by the truth', async () => {
    const { page, record } = await openPage();
    for (const program of SHIPPED) {
      // Its input typed at its waits on the way, for a program that reads early.
      const input = [...program.input];
      for (let count = 0; count < 14; ++count) {
        if (!await stepOn(page, program.name, input)) break;
      }
      const rows = await page.$$eval(`#${program.name}-memory li[data-name]`, (items) => items.map((item) =>
        ({ name: item.dataset.name, target: item.dataset.target ?? null })));
      await page.click(`#fill-${program.name}`);
      const state = await waitForFilling(page, program.name);
      assert.ok(state.fields.length > 0);
      for (const field of state.fields) {
        assert.equal(field.inBox, field.box);
        const row = rows.find((each) => each.name === field.box);
        if (field.kind === 'target') {
          assert.ok(row, `${field.box} has its row`);
          await page.select(`#${program.name}-fill-in [data-fill-target="${field.box}"]`, row.target);
        }
      }
      // Each value typed as the panel's row says it.
      for (const field of state.fields.filter((each) => each.kind === 'value')) {
        const value = await page.$eval(`#${program.name}-memory li[data-name="${field.box}"] > .value`,
          (element) => element.textContent.replace(/^value /, ''));
        await page.type(`#${program.name}-fill-in [data-fill="${field.box}"]`, value);
      }
      await page.click(`#${program.name}-fill-in .exercise-buttons button`);
      const marked = await waitFor('the verdicts', () => filling(page, program.name), (now) => now.fields.every((field) => field.verdict));
      assert.deepEqual(marked.fields.filter((field) => field.verdict !== 'right').map((field) => field.box), []);
      assert.deepEqual(await axeViolations(page), [], 'axe-core while filling in');
      await page.click(`#${program.name}-fill-in .exercise-buttons button:nth-of-type(2)`);
      // To its end with its input; one that has read some of it already is left where it is.
      if (input.length === program.input.length) await runToItsEnd(page, program.name);
    }
    assertStayedHome(record);
    await page.close();
  });
});

const unzipped = mkdtempSync(join(tmpdir(), 'unzipped-site-'));
after(() => rmSync(unzipped, { recursive: true, force: true }));

describe('A link to an exercise', () => {
  const served = (hash) => `/${hash}`;
  const fromDisk = (hash) => {
    if (!existsSync(join(unzipped, 'index.html'))) cpSync(SITE, unzipped, { recursive: true });
    return `${pathToFileURL(join(unzipped, 'index.html')).href}${hash}`;
  };
  for (const [where, address] of [['served', served], ['from disk', fromDisk]]) {
    for (const program of SHIPPED) {
      test(`${where}: #${program.name}-stop-5-fill opens stop 5 filled in; #${program.name}-predict opens predicting`, async () => {
        let { page, record } = await openPage(address(`#${program.name}-stop-5-fill`));
        await reachStop(page, program.name, 5, [...program.input]);
        let state = await waitForFilling(page, program.name);
        assert.deepEqual([state.arrows, state.rows, state.exercise], [0, 0, [`#${program.name}-stop-5-fill`]]);
        assertStayedHome(record);
        await page.close();
        ({ page, record } = await openPage(address(`#${program.name}-predict`)));
        await page.waitForSelector(`#${program.name}-questions`, { hidden: true });
        assert.equal(await page.$eval(`#predict-${program.name}`, (box) => box.checked), true);
        assert.equal(await page.evaluate(() => document.activeElement.id), `step-${program.name}`);
        const input = [...program.input];
        for (let count = 0; count < 16 && (await asked(page, program.name)).questions.length === 0; ++count) {
          if (!await stepOn(page, program.name, input)) break;
        }
        assert.ok((await asked(page, program.name)).questions.length > 0, 'a line asked');
        assert.deepEqual((await filling(page, program.name)).exercise, [`#${program.name}-predict`]);
        assertStayedHome(record);
        await page.close();
      });
    }
  }

  test('a link to a stop of a run that has ended shows that stop; with -fill, filled in', async () => {
    const { page, record } = await openPage();
    for (let count = 0; count < 3; ++count) await step(page, 'kestrune');
    await runToItsEnd(page, 'kestrune');
    const { passed } = await shown(page, 'kestrune');
    await page.evaluate(() => { window.location.hash = '#kestrune-stop-2'; });
    let shownThen = await waitForShown(page, 'kestrune', 2);
    assert.match(shownThen.picture?.title ?? '', /^Stop 2, line \d+$/);
    assert.deepEqual([shownThen.passed, shownThen.status], [passed, 'Looking at stop 2, line ' + shownThen.line
      + '; Kestrune ended with status 0'], 'the ended run\'s own stop, not a new run');
    assert.equal((await filling(page, 'kestrune')).on, false);
    await page.evaluate(() => { window.location.hash = '#kestrune-stop-1-fill'; });
    shownThen = await waitForShown(page, 'kestrune', 1);
    const state = await waitForFilling(page, 'kestrune');
    assert.ok(state.fields.length > 0);
    assertStayedHome(record);
    await page.close();
  });
});
