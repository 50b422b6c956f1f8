// Looking back over the stops a run has passed, and links to a stop, as a
// learner and a teacher use them: First, Back, Forward and Last by buttons
// and keys, without running the program; the status saying which stop is
// looked at; the page's address naming the stop shown, and a page opened at
// such an address (served, or from disk) running the program to that stop.
import { after, describe, test } from 'node:test';
import assert from 'node:assert/strict';
import { cpSync, mkdtempSync, rmSync } from 'node:fs';
import { tmpdir } from 'node:os';
import { join } from 'node:path';
import { pathToFileURL } from 'node:url';
import {
  SHIPPED, SITE, assertStayedHome, openPage, programNamed, runToItsEnd, waitFor, waitForLines, waitForStatus,
} from './browser.mjs';
// Kestrune's lines before its wait, from its folder's expected-output.txt.
const KESTRUNE = programNamed('kestrune').output;

// What the page shows of a program's stops: the line marked in its source,
// the status, the stop marked current in the list and how many were passed,
// the page's address, the link offered and the navigation's buttons.
function shown(page, program) {
  return page.evaluate((program) => {
    const marked = document.querySelector(`#${program}-source [aria-current="step"]`);
    const current = document.querySelector(`#${program}-stops [aria-current="true"]`);
    const section = document.getElementById(`${program}-heading`).closest('section');
    const link = section.querySelector('a.stop-link');
    return {
      line: marked ? Number(marked.dataset.line) : 0,
      status: document.getElementById(`${program}-status`).textContent,
      current: current ? Number(current.value || current.textContent.match(/^\d+/)?.[0]) : 0,
      passed: Number(document.getElementById(`${program}-stops`).dataset.passed ?? 0),
      hash: window.location.hash,
      history: window.history.length,
      link: link && !link.hidden ? { href: link.getAttribute('href'), text: link.textContent } : null,
      usable: Object.fromEntries([...section.querySelectorAll('.stop-navigation button')]
        .map((button) => [button.textContent.replace(/[^A-Za-z]/g, ''), button.getAttribute('aria-disabled') !== 'true'])),
    };
  }, program);
}

const sourceLine = (page, program, line) =>
  page.evaluate((program, line) => window.programSources[program].text.split('\n')[line - 1].trim(), program, line);
const lineOf = (page, program, pattern) => page.evaluate((program, source) =>
  window.programSources[program].text.split('\n').findIndex((text) => new RegExp(source).test(text)) + 1,
program, pattern.source);

// The program stopped (or ended) after `passed` stops: what the page shows then.
function waitForStop(page, program, passed) {
  return waitFor(`${program} to stop after stop ${passed}`, () => shown(page, program),
    (state) => state.passed > passed && / stopped at line /.test(state.status), undefined,
    (state) => `the status "${state.status}", ${state.passed} stops passed`);
}

async function step(page, program) {
  const { passed } = await shown(page, program);
  await page.focus(`#step-${program}`);
  await page.keyboard.press('Enter');
  return waitForStop(page, program, passed);
}

// Once the shown stop is `number`: what the page shows.
const waitForShown = (page, program, number) => waitFor(`stop ${number} of ${program} shown`,
  () => shown(page, program), (state) => state.current === number);

const press = async (page, key, modifier) => {
  if (modifier) await page.keyboard.down(modifier);
  await page.keyboard.press(key);
  if (modifier) await page.keyboard.up(modifier);
};

describe('Looking back', () => {
  test('First, Back, Forward and Last by buttons and keys look at the stops passed; Step goes on from the program', async () => {
    const { page, record } = await openPage();
    assert.equal(await page.$('.stop-navigation'), null, 'no navigation before the first Step');
    const lines = [0];
    let state;
    for (let number = 1; number <= 4; ++number) {
      state = await step(page, 'kestrune');
      lines.push(state.line);
      assert.equal(state.hash, `#kestrune-stop-${number}`, 'the address follows the stop');
      assert.deepEqual(state.link, { href: `#kestrune-stop-${number}`, text: `Link to this stop: Kestrune's stop ${number}` });
    }
    const history = state.history;
    assert.deepEqual(state.usable, { First: true, Back: true, Forward: false, Last: false });
    const stoppedAt = `Kestrune is stopped at line ${lines[4]}`;
    const looking = (number) => `Looking at stop ${number}, line ${lines[number]}; ${stoppedAt}`;
    const atFour = `Kestrune stopped at line ${lines[4]}: ${await sourceLine(page, 'kestrune', lines[4])}`;
    // Each move from where the one before left it; the keys with nothing focused, or on the buttons.
    for (const { how, act, number, status, usable } of [
      { how: 'the Back button', act: () => page.click('.stop-navigation button[data-move="back"]'), number: 3,
        status: looking(3), usable: { First: true, Back: true, Forward: true, Last: true } },
      { how: '← on the Back button', act: () => press(page, 'ArrowLeft'), number: 2, status: looking(2) },
      { how: '← with the keyboard nowhere',
        act: async () => { await page.evaluate(() => document.activeElement.blur()); await press(page, 'ArrowLeft'); },
        number: 1, status: looking(1), usable: { First: false, Back: false, Forward: true, Last: true } },
      { how: 'Back at the first stop', act: () => page.click('.stop-navigation button[data-move="back"]'), number: 1,
        status: looking(1) },
      { how: 'Shift+→', act: () => press(page, 'ArrowRight', 'Shift'), number: 4, status: atFour,
        usable: { First: true, Back: true, Forward: false, Last: false } },
      { how: 'Shift+←', act: () => press(page, 'ArrowLeft', 'Shift'), number: 1, status: looking(1) },
      { how: '→', act: () => press(page, 'ArrowRight'), number: 2, status: looking(2) },
      { how: 'the Forward button', act: () => page.click('.stop-navigation button[data-move="forward"]'), number: 3,
        status: looking(3) },
      { how: 'the First button', act: () => page.click('.stop-navigation button[data-move="first"]'), number: 1,
        status: looking(1) },
      { how: 'the Last button', act: () => page.click('.stop-navigation button[data-move="last"]'), number: 4,
        status: atFour },
      { how: '← again', act: () => press(page, 'ArrowLeft'), number: 3, status: looking(3) },
    ]) {
      await act();
      state = await waitForShown(page, 'kestrune', number);
      assert.equal(state.status, status, how);
      assert.equal(state.line, lines[number], `${how}: the line marked`);
      assert.equal(state.passed, 4, `${how}: the program did not run`);
      assert.equal(state.hash, `#kestrune-stop-${number}`, `${how}: the address`);
      assert.equal(state.link.href, `#kestrune-stop-${number}`, `${how}: the link`);
      if (usable) assert.deepEqual(state.usable, usable, `${how}: the buttons`);
    }
    assert.equal(state.history, history, 'the address replaced, not added to the history');
    // The arrows stay where they have a use of their own, and in the program that has the keyboard.
    for (const [where, selector] of [['the terminal', '[data-program="kestrune"] textarea'],
      ['the source', '#kestrune-source-lines'], ['Moravane\'s Step', '#step-moravane']]) {
      await page.focus(selector);
      await press(page, 'ArrowLeft');
      await press(page, 'ArrowRight', 'Shift');
      assert.equal((await shown(page, 'kestrune')).current, 3, `the arrows in ${where}`);
    }
    assert.equal((await shown(page, 'moravane')).status, 'Not run yet.');
    // Step from stop 3 looked at: on from stop 4, where the program is.
    state = await step(page, 'kestrune');
    assert.equal(state.passed, 5);
    assert.equal(state.current, 5);
    assert.match(state.status, new RegExp(`^Kestrune stopped at line ${state.line}: `));
    assert.equal(state.hash, '#kestrune-stop-5');
    const fifth = state.line;
    // The address changed on the open page: a stop passed is looked at, a later one run to.
    await page.evaluate(() => { window.location.hash = '#kestrune-stop-2'; });
    state = await waitForShown(page, 'kestrune', 2);
    assert.equal(state.status, `Looking at stop 2, line ${lines[2]}; Kestrune is stopped at line ${fifth}`);
    await page.evaluate(() => { window.location.hash = '#kestrune-stop-9'; });
    state = await waitForShown(page, 'kestrune', 9);
    assert.equal(state.passed, 9);
    assert.match(state.status, / stopped at line \d+: .* This is stop 9, the stop the link names\.$/);
    await runToItsEnd(page, 'kestrune');
    // After the end the stops are still there to look at.
    await page.click('.stop-navigation button[data-move="first"]');
    state = await waitForShown(page, 'kestrune', 1);
    assert.equal(state.status, `Looking at stop 1, line ${lines[1]}; Kestrune ended with status 0`);
    assertStayedHome(record);
    await page.close();
  });
});

describe('A link to a stop', () => {
  const unzipped = mkdtempSync(join(tmpdir(), 'linked-site-'));
  cpSync(SITE, unzipped, { recursive: true });
  after(() => rmSync(unzipped, { recursive: true, force: true }));
  const asFile = (hash) => `${pathToFileURL(join(unzipped, 'index.html')).href}${hash}`;

  for (const { program, name, number, address } of [
    { program: 'kestrune', name: 'Kestrune', number: 12, address: '/#kestrune-stop-12' },
    { program: 'moravane', name: 'Moravane', number: 7, address: asFile('#moravane-stop-7') },
  ]) {
    test(`${address.startsWith('file:') ? 'from disk' : 'served'}, #${program}-stop-${number} steps ${name} to that stop`,
      async () => {
        const { page, record } = await openPage(address);
        const state = await waitForShown(page, program, number);
        assert.equal(state.passed, number, 'every stop on the way passed, none after');
        assert.equal(state.status, `${name} stopped at line ${state.line}: ${await sourceLine(page, program, state.line)} `
          + `This is stop ${number}, the stop the link names.`);
        assert.equal(state.link.href, `#${program}-stop-${number}`);
        assert.equal(await page.evaluate(() => document.activeElement.id), `step-${program}`, 'the keyboard on its Step');
        // The same stop as stepping there from the start.
        const { page: stepped } = await openPage(address.startsWith('file:') ? asFile('') : '/');
        let there;
        for (let count = 0; count < number; ++count) there = await step(stepped, program);
        assert.deepEqual([there.line, there.hash], [state.line, state.hash]);
        await stepped.close();
        assertStayedHome(record);
        await page.close();
      });
  }

  test('past the read: numbered from the start, reached once given its line; past the end: said so', async () => {
    // The stop after the read, by its number as the page gives it.
    const { page: reading } = await openPage('/');
    const read = await lineOf(reading, 'kestrune', /rtl::ReadLine\(/);
    await reading.click(`#kestrune-line-${read}`);
    const atRead = (await waitForStop(reading, 'kestrune', 0)).passed;
    await reading.close();
    // A run let go on without stopping still numbers its stops as they are
    // from the start: a Step at the read after Run from stop 1 stops at the same stop.
    const { page: freed } = await openPage('/');
    await step(freed, 'kestrune');
    await freed.click('#run-kestrune');
    await waitForLines(freed, 'kestrune', KESTRUNE);
    await freed.click('#step-kestrune');
    await waitForStatus(freed, 'kestrune', 'Kestrune is waiting for a line: type it in its terminal, then press Enter.');
    await freed.keyboard.press('Enter');
    const afterRead = await waitForStop(freed, 'kestrune', 1);
    assert.deepEqual([afterRead.line, afterRead.current, afterRead.link.href],
      [read + 1, atRead + 1, `#kestrune-stop-${atRead + 1}`]);
    await freed.close();

    for (const { number, then } of [
      { number: atRead + 1, then: (state) => {
        assert.equal(state.line, read + 1);
        assert.match(state.status,
          new RegExp(`^Kestrune stopped at line ${read + 1}: .* This is stop ${atRead + 1}, the stop the link names\\.$`));
      } },
      { number: 100000, then: (state) => {
        assert.match(state.status, /^Kestrune ended with status 0 after stop (\d+): it has no stop 100000$/);
        assert.ok(Number(state.status.match(/after stop (\d+)/)[1]) > atRead);
      } },
    ]) {
      const { page, record } = await openPage(`/#kestrune-stop-${number}`);
      await waitForStatus(page, 'kestrune', `Kestrune needs a line before it can reach stop ${number}: `
        + 'type it in its terminal, then press Enter.');
      assert.equal(await page.evaluate(() => document.activeElement.getAttribute('aria-label')), 'Kestrune\'s terminal');
      await page.keyboard.press('Enter');
      then(await waitFor(`Kestrune past its read towards stop ${number}`, () => shown(page, 'kestrune'),
        (state) => !state.status.startsWith('Kestrune needs') && !state.status.endsWith('running…')));
      assertStayedHome(record);
      await page.close();
    }
  });

  test('an address that names no stop does nothing', async () => {
    for (const hash of ['#kestrune-stop-0', '#kestrune-stop-', '#kestrune-stop-3x', '#kestrune-stop--3', '#nobody-stop-3',
      '#Kestrune-stop-3', '#kestrune-row-a', '#kestrune-stop-99999999999999999999']) {
      const { page, record } = await openPage(`/${hash}`);
      for (const { name } of SHIPPED) await waitForStatus(page, name, 'Not run yet.');
      assert.equal(await page.$('.stop-navigation'), null, `${hash}: nothing stepped`);
      assert.ok(!record.requests.some((url) => url.endsWith('-stepping.js')), `${hash}: no stepping build fetched`);
      assert.equal(await page.evaluate(() => window.location.hash), hash);
      assertStayedHome(record);
      await page.close();
    }
  });

});
