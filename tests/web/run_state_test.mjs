// What the page says while and after a program runs without stops: Run from
// a stop and a plain Run after a stepped run leave no picture of an earlier
// stop as if it were the current one, and no line marked while the program
// runs free; and where the keyboard is at the program's wait for its input,
// stepped into, and after it.
import { describe, test } from 'node:test';
import assert from 'node:assert/strict';
import { assertStayedHome, clickLine, openPage, programNamed, waitForLines, waitForStatus } from './browser.mjs';
import { NAMES, TERMINALS, lineOf, shown, step, waitForShown, waitForState, waitForStop } from './stops.mjs';

// Kestrune's lines, as its folder's expected-output.txt has them.
const KESTRUNE = programNamed('kestrune').output;

describe('After Run', () => {
  for (const { how, before } of [
    { how: 'Run from stop 10', before: async () => {} },
    // The stepped run ended, its last stop looked at again, then a run without stops.
    { how: 'a plain Run after a stepped run', before: async (page) => {
      await page.click('#run-kestrune');
      await waitForLines(page, 'kestrune', KESTRUNE);
      await page.keyboard.press('Enter');
      await waitForStatus(page, 'kestrune', 'Kestrune ended with status 0');
      await page.click('.stop-navigation button[data-move="first"]');
      const first = await waitForShown(page, 'kestrune', 1);
      assert.match(first.picture?.label ?? '', /^Kestrune's memory at stop 1, line \d+: /, 'a stop looked at again is drawn');
    } },
  ]) {
    test(`${how}: no picture of an earlier stop, no line marked, while it runs and once it has ended`, async () => {
      const { page, record } = await openPage();
      let state;
      for (let count = 0; count < 10; ++count) state = await step(page, 'kestrune');
      assert.deepEqual([state.current, state.picture?.title, state.heading],
        [10, `Stop 10, line ${state.line}`, 'Kestrune\'s memory at this stop']);
      const tenth = state.line;
      await before(page);
      await page.click('#run-kestrune');
      await waitForLines(page, 'kestrune', KESTRUNE);
      for (const when of ['waiting for its line', 'ended']) {
        if (when === 'ended') {
          await page.keyboard.press('Enter');
          await waitForStatus(page, 'kestrune', 'Kestrune ended with status 0');
        }
        state = await shown(page, 'kestrune');
        assert.equal(state.picture, null, `${how}, ${when}: a picture is shown: ${JSON.stringify(state.picture)}`);
        assert.equal(state.line, 0, `${how}, ${when}: a line is marked`);
        assert.equal(state.link, null, `${how}, ${when}: a link to a stop is offered`);
        assert.equal(state.current, 0, `${how}, ${when}: a stop is marked as the one shown`);
        assert.ok(state.rows === 0 || /before this one$/.test(state.heading),
          `${how}, ${when}: ${state.rows} rows under "${state.heading}"`);
        assert.equal(await page.$eval('#kestrune-memory-picture', (picture) => picture.hidden), true,
          `${how}, ${when}: Save picture is offered`);
      }
      // The stops passed are still there to look at; Back comes to the last of them.
      await page.click('.stop-navigation button[data-move="back"]');
      state = await waitForShown(page, 'kestrune', 10);
      assert.equal(state.line, tenth);
      if (how.startsWith('Run from')) {
        assert.equal(state.status, `Looking at stop 10, line ${tenth}; Kestrune ended with status 0`);
        assert.equal(state.picture?.label.startsWith(`Kestrune's memory at stop 10, line ${tenth}: `), true,
          JSON.stringify(state.picture));
      } else {
        // Of the stepped run before the plain one: its rows under a heading that says so, no picture.
        assert.deepEqual([state.picture, state.heading],
          [null, 'Kestrune\'s memory at a stop of the stepped run before this one']);
        assert.ok(state.rows > 0);
      }
      assertStayedHome(record);
      await page.close();
    });
  }
});

describe('The keyboard at the wait for input', () => {
  for (const { program, read } of [{ program: 'kestrune', read: /rtl::ReadLine\(/ },
    { program: 'moravane', read: /ReadConsoleA\(/ }]) {
    const name = NAMES[program];
    test(`${program}: one Enter on Step at the read takes the keyboard to the input, the stop after gives it back`,
      async () => {
        const { page, record } = await openPage();
        const line = await lineOf(page, program, read);
        await clickLine(page, program, line);
        let state = await waitForStop(page, program, 0);
        assert.equal(state.line, line);
        await page.focus(`#step-${program}`);
        await page.keyboard.press('Enter');
        const waiting = program === 'kestrune' ? 'a line: type it in its terminal, then press Enter'
          : 'Enter: type in its console, then press Enter';
        state = await waitForState(page, program, `${name} waiting, the keyboard in its input`,
          (now) => now.status === `${name} is waiting for ${waiting}.` && now.keyboard === TERMINALS[program]);
        await page.keyboard.press('Enter');
        state = await waitForStop(page, program, state.passed);
        assert.equal(state.keyboard, `step-${program}`, 'the keyboard back on Step at the stop after the read');
        // On to the end by Enter alone: the keyboard where the next run starts.
        for (let count = 0; count < 100 && !/ ended with status /.test(state.status); ++count) {
          await page.keyboard.press('Enter');
          state = await waitForState(page, program, `${name} past stop ${state.passed}`,
            (now) => / ended with status /.test(now.status) || now.passed > state.passed);
        }
        state = await waitForState(page, program, `${name} ended`, (now) => now.status === `${name} ended with status 0`);
        assert.ok([`run-${program}`, `step-${program}`].includes(state.keyboard), `the keyboard on ${state.keyboard}`);
        assert.deepEqual(await page.evaluate(() => document.activeElement.isConnected), true);
        assertStayedHome(record);
        await page.close();
      });
  }

});
