// Looking back over the stops passed, where a fault would hide from a run
// whose stops are numbered as they are listed: which of First, Back, Forward
// and Last can be used, by their state and by their look, at every stop of
// four; and a stop looked at named by its own number, as the list, the link
// and the picture name it, when the run went on without stopping between
// stops (Run from a stop, then Step at the wait for input).
import { describe, test } from 'node:test';
import assert from 'node:assert/strict';
import { assertStayedHome, openPage, programNamed, waitForLines, waitForStatus } from './browser.mjs';
import { lineOf, shown, step, waitForShown, waitForStop } from './stops.mjs';

// Kestrune's lines, as its folder's expected-output.txt has them.
const KESTRUNE = programNamed('kestrune').output;

// How each navigation button looks: greyed out (its opacity below 1) or not.
const greyed = (page) => page.$$eval('section:has(#kestrune-heading) .stop-navigation button',
  (buttons) => Object.fromEntries(buttons.map((button) => [button.dataset.move, Number(getComputedStyle(button).opacity) < 1])));

describe('Which stops can be gone to', () => {
  test('at each of four stops, where the program is and where it is looked back at', async () => {
    const { page, record } = await openPage();
    const check = async (state, usable, where) => {
      assert.deepEqual(state.usable, usable, `${where}: usable as aria-disabled says`);
      const none = Object.fromEntries(Object.entries(usable).map(([move, can]) => [move, !can]));
      assert.deepEqual(await greyed(page), none, `${where}: greyed out`);
    };
    for (let number = 1; number <= 4; ++number) {
      const state = await step(page, 'kestrune');
      await check(state, { first: number > 1, back: number > 1, forward: false, last: false }, `stopped at stop ${number}`);
    }
    for (let number = 3; number >= 1; --number) {
      await page.click('.stop-navigation button[data-move="back"]');
      const state = await waitForShown(page, 'kestrune', number);
      await check(state, { first: number > 1, back: number > 1, forward: true, last: true }, `looking at stop ${number}`);
    }
    await page.click('#run-kestrune');
    await waitForLines(page, 'kestrune', KESTRUNE);
    await page.keyboard.press('Enter');
    await waitForStatus(page, 'kestrune', 'Kestrune ended with status 0');
    // Past the last stop: Back and First go to one, Forward does not.
    await check(await shown(page, 'kestrune'), { first: true, back: true, forward: false, last: true }, 'after the end');
    assertStayedHome(record);
    await page.close();
  });
});

describe('A stop looked at, by its number', () => {
  test('after a run without stops between them, the status names the stop as the list and the link do', async () => {
    const { page, record } = await openPage();
    const read = await lineOf(page, 'kestrune', /rtl::ReadLine\(/);
    await step(page, 'kestrune');
    await page.click('#run-kestrune');
    await waitForLines(page, 'kestrune', KESTRUNE);
    await page.focus('#step-kestrune');
    await page.keyboard.press('Enter');
    await waitForStatus(page, 'kestrune', 'Kestrune is waiting for a line: type it in its terminal, then press Enter.');
    await page.keyboard.press('Enter');
    const second = await waitForStop(page, 'kestrune', 1);
    assert.equal(second.line, read + 1);
    assert.ok(second.current > 2, `the stop after the read is numbered from the start: ${second.current}`);
    const third = await step(page, 'kestrune');
    await page.click('.stop-navigation button[data-move="back"]');
    const state = await waitForShown(page, 'kestrune', second.current);
    assert.equal(state.status, `Looking at stop ${second.current}, line ${read + 1}; Kestrune is stopped at line ${third.line}`);
    assert.equal(state.currentText, `${second.current}. Line ${read + 1}`);
    assert.equal(state.link, `#kestrune-stop-${second.current}`);
    assert.equal(state.picture?.title, `Stop ${second.current}, line ${read + 1}`);
    await page.click('.stop-navigation button[data-move="first"]');
    assert.match((await waitForShown(page, 'kestrune', 1)).status, /^Looking at stop 1, line \d+; /);
    await page.click('#run-kestrune');
    await waitForStatus(page, 'kestrune', 'Kestrune ended with status 0');
    assertStayedHome(record);
    await page.close();
  });
});
