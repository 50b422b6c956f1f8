// Links to a stop as a teacher shares them and a learner follows them: an
// address in a program's stop form that names no stop is said so; one past
// the last stop ends with the last stop shown; a link followed while the
// program waits for its input says what it needs and gives the input the
// keyboard; after Run from a stop, a link to a stop run past says so.
import { describe, test } from 'node:test';
import assert from 'node:assert/strict';
import { assertStayedHome, openPage, programNamed, runToItsEnd, waitForLines, waitForStatus } from './browser.mjs';
import { TERMINALS, lineOf, shown, step, waitForShown, waitForState, waitForStop } from './stops.mjs';

// Kestrune's lines, as its folder's expected-output.txt has them.
const KESTRUNE = programNamed('kestrune').output;

const noStop = (hash) => `The link ${hash} names no stop: Kestrune's stops are numbered 1, 2, 3 and so on.`;
const NEEDS = 'type it in its terminal, then press Enter.';

// The stop the read is at, and the line after it, as stepping there from the start finds them.
async function theRead(page) {
  const read = await lineOf(page, 'kestrune', /rtl::ReadLine\(/);
  await page.click(`#kestrune-line-${read}`);
  return { read, atRead: (await waitForStop(page, 'kestrune', 0)).passed };
}

describe('An address that names a program but none of its stops', () => {
  for (const hash of ['#kestrune-stop-0', '#kestrune-stop-abc', '#kestrune-stop-', '#kestrune-stop-3x', '#kestrune-stop--3',
    '#kestrune-stop-99999999999999999999']) {
    test(`${hash}, the page opened at it: said so, nothing run`, async () => {
      const { page, record } = await openPage(`/${hash}`);
      await waitForStatus(page, 'kestrune', noStop(hash));
      await waitForStatus(page, 'moravane', 'Not run yet.');
      assert.equal((await shown(page, 'kestrune')).keyboard, 'step-kestrune');
      assert.equal(await page.$('.stop-navigation'), null, 'nothing stepped');
      assert.ok(!record.requests.some((url) => url.endsWith('-stepping.js')), 'no stepping build fetched');
      assertStayedHome(record);
      await page.close();
    });
  }

  test('followed at a stop: said so, the program stays at its stop', async () => {
    const { page, record } = await openPage();
    await step(page, 'kestrune');
    const at = await step(page, 'kestrune');
    await page.evaluate(() => { window.location.hash = '#kestrune-stop-abc'; });
    await waitForStatus(page, 'kestrune', noStop('#kestrune-stop-abc'));
    const state = await shown(page, 'kestrune');
    assert.deepEqual([state.current, state.line, state.passed, state.picture?.title], [2, at.line, 2, `Stop 2, line ${at.line}`]);
    assert.equal((await step(page, 'kestrune')).passed, 3, 'Step goes on from stop 2');
    await runToItsEnd(page, 'kestrune');
    assertStayedHome(record);
    await page.close();
  });
});

describe('A link to a stop the program does not reach', () => {
  test('#kestrune-stop-99999: ends after its last stop, and that stop is shown', async () => {
    const { page, record } = await openPage('/#kestrune-stop-99999');
    await waitForStatus(page, 'kestrune', `Kestrune needs a line before it can reach stop 99999: ${NEEDS}`);
    await page.keyboard.press('Enter');
    const state = await waitForState(page, 'kestrune', 'the run ended', (now) => / ended with /.test(now.status));
    const [, last] = state.status.match(/^Kestrune ended with status 0 after stop (\d+): it has no stop 99999$/) ?? [];
    assert.ok(last, state.status);
    const number = Number(last);
    assert.deepEqual([state.current, state.passed, state.link], [number, number, `#kestrune-stop-${number}`]);
    assert.match(state.picture?.label ?? '', new RegExp(`^Kestrune's memory at stop ${number}, line \\d+: `));
    assert.equal(state.line, 0, 'no line marked: the program has ended');
    assertStayedHome(record);
    await page.close();
  });
});

describe('A link followed while the program runs', () => {
  test('at the wait for its line: it needs the line, the keyboard goes to the terminal, then the stop named', async () => {
    const { page, record } = await openPage();
    const { atRead } = await theRead(page);
    await page.focus('#step-kestrune');
    await page.keyboard.press('Enter');
    await waitForStatus(page, 'kestrune', `Kestrune is waiting for a line: ${NEEDS}`);
    // Whatever had the keyboard, following the link gives it to the input.
    await page.focus('#step-kestrune');
    const target = atRead + 2;
    await page.evaluate((target) => { window.location.hash = `#kestrune-stop-${target}`; }, target);
    await waitForStatus(page, 'kestrune', `Kestrune needs a line before it can reach stop ${target}: ${NEEDS}`);
    assert.equal((await shown(page, 'kestrune')).keyboard, TERMINALS.kestrune);
    await page.keyboard.press('Enter');
    const state = await waitForShown(page, 'kestrune', target);
    assert.match(state.status, new RegExp(`^Kestrune stopped at line ${state.line}: .* This is stop ${target}, the stop the link names\\.$`));
    assert.deepEqual([state.passed, state.link, state.keyboard], [target, `#kestrune-stop-${target}`, 'step-kestrune']);
    // Past its read, Run lets it go on to its end.
    await page.click('#run-kestrune');
    await waitForStatus(page, 'kestrune', 'Kestrune ended with status 0');
    assertStayedHome(record);
    await page.close();
  });

  test('after Run from a stop, to a stop it ran past: said so, and no other stop called the one named', async () => {
    const { page, record } = await openPage();
    for (let count = 0; count < 3; ++count) await step(page, 'kestrune');
    await page.click('#run-kestrune');
    await waitForLines(page, 'kestrune', KESTRUNE);
    await page.evaluate(() => { window.location.hash = '#kestrune-stop-10'; });
    await waitForStatus(page, 'kestrune', 'Kestrune ran past stop 10 without stopping: step from the start to see it.');
    await page.focus('[data-program="kestrune"] textarea');
    await page.keyboard.press('Enter');
    const state = await waitForState(page, 'kestrune', 'the run ended or stopped',
      (now) => / ended with | stopped at /.test(now.status));
    assert.equal(state.status, 'Kestrune ended with status 0');
    assert.deepEqual([state.passed, state.current, state.picture], [3, 0, null]);
    assertStayedHome(record);
    await page.close();
  });
});
