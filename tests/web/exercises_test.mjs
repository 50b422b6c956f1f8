// The learner acting: predicting what the next line does before its stop is
// shown, and being marked. The questions come from the stops (the one before
// the line against the one after): a value changed (decimal or hex), a
// pointer aimed elsewhere (chosen in a list or by a click on the picture's
// box), what a line writes; a loop asks on its first pass only; a line that
// changes nothing asks nothing. On both programs, a learner's list and the
// tests' std list; keyboard only; axe-core with a question shown.
import { describe, test } from 'node:test';
import assert from 'node:assert/strict';
import { existsSync } from 'node:fs';
import { join } from 'node:path';
import { PROGRAMS, VARIANTS, assertStayedHome, axeViolations, openPage, runToItsEnd, waitFor } from './browser.mjs';
import { shown, waitForStop } from './stops.mjs';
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
  await page.click(`#${program}-predict`);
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
      await page.focus(`#${program.name}-predict`);
      await page.keyboard.press('Space');
      await page.waitForSelector(`#${program.name}-questions`, { hidden: true });
      let questions = 0;
      for (let count = 0; count < 16; ++count) {
        // Up to the program's wait for its input, which asks nothing.
        const { passed } = await shown(page, program.name);
        await page.focus(`#step-${program.name}`);
        await page.keyboard.press('Enter');
        const reached = await waitFor(`${program.name} to stop or wait`, () => shown(page, program.name),
          (now) => (now.passed > passed && / stopped at line /.test(now.status)) || / is waiting for /.test(now.status));
        if (/ is waiting for /.test(reached.status)) break;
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
