// A learner's loop that never ends: the page keeps answering while it runs,
// under Run, run to a line after it and Run from a stop, and Stop (its button
// or Escape) stops it: a plain Run ends with the status a shell shows for
// Ctrl+C, a stepped run stops at the line it was at, its picture drawn. A run
// to a line that 100,000 stops do not reach pauses, and goes on from there.
// The loops are the tests' own programs (tests/web/fixtures/), served in
// place of Kestrune: endless-count counts in a loop whose condition the
// compiler cannot know, endless-empty is `while (true) {}`, which has no side
// effect and is undefined behaviour.
import { describe, test } from 'node:test';
import assert from 'node:assert/strict';
import {
  PROGRAMS, assertStayedHome, axeViolations, clickLine, layerOf, openPage, programNamed, startRun, statusOf,
  terminalLines, waitFor, waitForLines, waitForStatus,
} from './browser.mjs';
import { lineOf, shown, step, waitForState } from './stops.mjs';

const STOPPED = 'Kestrune was stopped: it ended with status 130';
const PAUSE = /Line \d+ not reached in 100,000 stops: paused here\. Go on runs on to it; Stop stays here\.$/;

// The two ways to stop: the button, and Escape where the keyboard is (the terminal after Run).
const STOPS = [
  { by: 'its button', stop: (page) => page.click('#stop-kestrune') },
  { by: 'Escape', stop: (page) => page.keyboard.press('Escape') },
];

const visible = (page, id) => page.$eval(`#${id}`, (element) => !element.hidden && element.offsetWidth > 0);

// While the loop runs, the page answers: a script's question comes back, and
// another program runs to its end beside it.
async function pageAnswers(page) {
  assert.equal(await page.evaluate(() => document.title.length > 0), true);
  const moravane = programNamed('moravane');
  await page.click('#run-moravane');
  await waitForLines(page, 'moravane', moravane.output);
  await page.keyboard.press('Enter');
  await waitForStatus(page, 'moravane', 'Moravane ended with status 0');
  // Still running; a run to a line passes 100,000 stops in well under a second, and may have paused.
  const status = await statusOf(page, 'kestrune');
  assert.ok(status === 'Kestrune is running…' || PAUSE.test(status), `the loop still running: ${status}`);
}

// Until the terminal shows what `shows(lines)` looks for.
const waitForShows = (page, shows) => waitFor('the terminal to show the loop\'s output',
  () => terminalLines(page, 'kestrune').catch(() => []), shows);

describe('Stop ends a plain Run of a loop that never ends', () => {
  for (const { variant, shows } of [
    { variant: 'endless-empty', shows: (lines) => lines.join('\n') === 'looping' },
    { variant: 'endless-count', shows: (lines) => lines.join('\n') === 'counting' },
    // Writing on every pass: the page answers, held to what its terminal shows.
    { variant: 'endless-print', shows: (lines) => lines.length > 1 && lines.every((line) => /^pass \d+$/.test(line)) },
  ]) {
    for (const { by, stop } of STOPS) {
      test(`${variant}, by ${by}`, async () => {
        const { page, record } = await openPage(`/${variant}/`);
        await page.click('#run-kestrune');
        await waitForShows(page, shows);
        assert.equal(await visible(page, 'stop-kestrune'), true, 'Stop offered while it runs');
        assert.equal(await page.$eval('#stop-kestrune', (button) => button.textContent), 'Stop Kestrune');
        await pageAnswers(page);
        // The keyboard back in Kestrune's terminal, where Run put it.
        await page.focus('[data-program="kestrune"] textarea');
        await stop(page);
        await waitForStatus(page, 'kestrune', STOPPED);
        const state = await shown(page, 'kestrune');
        assert.equal(state.keyboard, 'run-kestrune', 'the keyboard on Run');
        assert.equal(await visible(page, 'stop-kestrune'), false, 'Stop gone once stopped');
        await waitForShows(page, shows);
        // It runs again, and stops again.
        await page.click('#run-kestrune');
        await waitForStatus(page, 'kestrune', 'Kestrune is running…');
        await waitForShows(page, shows);
        await page.click('#stop-kestrune');
        await waitForStatus(page, 'kestrune', STOPPED);
        assertStayedHome(record);
        await page.close();
      });
    }
  }
});

describe('Stop for every reader', () => {
  for (const width of [375, 1280]) {
    test(`at ${width} px, while the loop runs: Stop on screen with Step, nothing sideways, axe finds nothing`, async () => {
      const { page, record } = await openPage('/endless-count/', { viewport: { width, height: 800 } });
      await page.click('#run-kestrune');
      await waitForLines(page, 'kestrune', ['counting']);
      const placed = await page.evaluate(() => {
        const box = (id) => document.getElementById(id).getBoundingClientRect();
        const [step, stop] = [box('step-kestrune'), box('stop-kestrune')];
        return { onScreen: stop.top >= 0 && stop.bottom <= window.innerHeight && stop.left >= 0 &&
          stop.right <= document.documentElement.clientWidth, near: Math.abs(stop.top - step.top) < 3 * step.height,
        sideways: document.documentElement.scrollWidth > document.documentElement.clientWidth };
      });
      assert.deepEqual(placed, { onScreen: true, near: true, sideways: false });
      assert.deepEqual(await axeViolations(page), []);
      await page.click('#stop-kestrune');
      await waitForStatus(page, 'kestrune', STOPPED);
      assertStayedHome(record);
      await page.close();
    });
  }
});

// The stepped run of endless-count held at one of its loop's lines, Stop gone, the picture drawn.
async function stoppedInTheLoop(page, passed) {
  const [header, body] = [await lineOf(page, 'kestrune', /while \(going\)/), await lineOf(page, 'kestrune', /\+\+passes/)];
  const state = await waitForState(page, 'kestrune', `Kestrune stopped by Stop after stop ${passed}`,
    (now) => now.passed > passed && / stopped at line \d+: .* Stopped here by Stop\.$/.test(now.status));
  assert.ok([header, body].includes(state.line), `stopped at line ${state.line}, not in the loop`);
  assert.ok(state.picture?.label.startsWith(`Kestrune's memory at stop ${state.current}, line ${state.line}`),
    JSON.stringify(state.picture));
  assert.equal(state.keyboard, 'step-kestrune', 'the keyboard on Step');
  assert.equal(await visible(page, 'stop-kestrune'), false, 'Stop gone at the stop');
  // The count the loop had got to, as its row reads it.
  const passes = await page.$eval('#kestrune-memory li[data-name="passes"]', (row) => row.textContent);
  assert.ok(/\b[1-9]\d*\b/.test(passes), `passes row: ${passes}`);
  // Step goes on from there.
  const next = await step(page, 'kestrune');
  assert.ok([header, body].includes(next.line), `stepped on to line ${next.line}`);
  return state;
}

describe('Stop holds a stepped run where it loops, shown with its picture', () => {
  for (const { by, stop } of STOPS) {
    test(`run to the line after the loop, stopped by ${by}`, async () => {
      const { page, record } = await openPage('/endless-count/');
      const after = await lineOf(page, 'kestrune', /done after/);
      await page.click(`#kestrune-line-${after}`);
      await waitForLines(page, 'kestrune', ['counting']);
      await pageAnswers(page);
      await page.focus('#kestrune-source [tabindex="0"]');
      await stop(page);
      await stoppedInTheLoop(page, 0);
      assertStayedHome(record);
      await page.close();
    });

    test(`Run from a stop, stopped by ${by}`, async () => {
      const { page, record } = await openPage('/endless-count/');
      const first = await step(page, 'kestrune');
      await page.click('#run-kestrune');
      await waitForLines(page, 'kestrune', ['counting']);
      await waitForStatus(page, 'kestrune', 'Kestrune is running…');
      await pageAnswers(page);
      await page.focus('[data-program="kestrune"] textarea');
      await stop(page);
      const state = await stoppedInTheLoop(page, first.passed);
      assert.ok(state.current > first.current);
      assertStayedHome(record);
      await page.close();
    });
  }
});

// `while (true) {}` stepped into, Step twice: once each pass of the loop is a
// stop, the second Step comes back at it and Run from there runs the loop;
// before that, the second Step runs the loop itself. Either way the page
// answers, and Stop stops it: at the loop's line, or, where no line comes
// round in it, by ending the run with its last stop shown.
test('endless-empty stepped twice: the page answers and Stop stops the loop', async () => {
  const { page, record } = await openPage('/endless-empty/');
  const loop = await lineOf(page, 'kestrune', /while \(true\)/);
  const first = await step(page, 'kestrune');
  await page.focus('#step-kestrune');
  await page.keyboard.press('Enter');
  let state = await waitForState(page, 'kestrune', 'the second Step running or stopped at the loop',
    (now) => now.status === 'Kestrune is running…' || now.passed > first.passed);
  if (state.passed > first.passed) {
    assert.equal(state.line, loop);
    await page.click('#run-kestrune');
    await waitForStatus(page, 'kestrune', 'Kestrune is running…');
  }
  await pageAnswers(page);
  await page.focus('[data-program="kestrune"] textarea');
  await page.keyboard.press('Escape');
  const ended = 'Kestrune was stopped: it ended with status 130; no line of its own came round to stop at, so its ' +
    `last stop is shown (stop ${state.passed}, line ${state.passed > first.passed ? loop : first.line})`;
  state = await waitForState(page, 'kestrune', 'stopped', (now) => now.status === ended ||
    (now.line === loop && / Stopped here by Stop\.$/.test(now.status)));
  assert.ok(state.picture?.label.startsWith(`Kestrune's memory at stop ${state.current}`), JSON.stringify(state.picture));
  assert.ok(['step-kestrune', 'run-kestrune'].includes(state.keyboard), `the keyboard on ${state.keyboard}`);
  assertStayedHome(record);
  await page.close();
});

// Every program of the list, as it is: Stop while it waits for its input
// ends it there, as Ctrl+C ends a read in a shell, its console closed.
describe('Stop at the wait for input', () => {
  for (const entry of PROGRAMS) {
    const { name: program, title } = entry;
    test(`${program}: Escape in its input under Run, and Stop in a stepped run's wait, end the run with 130`, async () => {
      const { page, record } = await openPage(entry.address);
      await startRun(page, program);
      await page.keyboard.press('Escape');
      await waitForStatus(page, program, `${title} was stopped: it ended with status 130`);
      assert.equal((await shown(page, program)).keyboard, `run-${program}`);
      assert.equal(await page.$$eval(`.console.window[data-program="${program}"]`, (windows) => windows.length), 0,
        'no console window left open');
      // Stepped into the read, then Stop: the same end, the stops passed kept.
      // The first line of code that reads the input.
      const read = await page.evaluate((program) => window.programSources[program].text.split('\n')
        .findIndex((text) => !/^\s*\/\//.test(text) && /\b(ReadLine|ReadConsoleA|getline|scanf|getchar)\s*\(|\bcin\s*>>/.test(text)) + 1,
      program);
      assert.ok(read > 0, 'a line that reads the input');
      await clickLine(page, program, read);
      await waitForState(page, program, 'the stop at the read', (now) => now.line === read);
      await page.click(`#step-${program}`);
      await waitForStatus(page, program, `${title} is waiting for ${layerOf(entry).waitingFor}.`);
      await page.click(`#stop-${program}`);
      const state = await waitForState(page, program, 'the stepped run stopped',
        (now) => now.status === `${title} was stopped: it ended with status 130`);
      assert.ok(state.passed > 0);
      assertStayedHome(record);
      await page.close();
    });
  }
});

describe('A run to a line that does not come', () => {
  test('pauses after 100,000 stops, goes on, pauses again, and Stop stays at the pause', async () => {
    const { page, record } = await openPage('/endless-count/');
    const after = await lineOf(page, 'kestrune', /done after/);
    await page.click(`#kestrune-line-${after}`);
    let state = await waitFor('the pause', () => shown(page, 'kestrune'), (now) => PAUSE.test(now.status), undefined,
      (now) => `"${now.status}" after ${now.passed} stops`);
    assert.ok(state.passed >= 100_000, `${state.passed} stops passed`);
    assert.ok(state.picture, 'the pause shows its stop');
    assert.deepEqual([await visible(page, 'stop-kestrune'), await visible(page, 'go-on-kestrune')], [true, true]);
    assert.equal(await page.$eval(`#kestrune-line-${after}`, (line) => line.classList.contains('aimed')), true,
      'the chosen line still outlined');
    const firstPause = state.passed;
    await page.click('#go-on-kestrune');
    state = await waitForState(page, 'kestrune', 'the second pause',
      (now) => PAUSE.test(now.status) && now.passed >= firstPause + 100_000);
    await page.click('#stop-kestrune');
    state = await waitForState(page, 'kestrune', 'stopped at the pause', (now) => / Stopped here by Stop\.$/.test(now.status));
    assert.equal(state.passed >= firstPause + 100_000, true);
    assert.deepEqual([await visible(page, 'stop-kestrune'), await visible(page, 'go-on-kestrune')], [false, false]);
    assert.equal(state.keyboard, 'step-kestrune');
    await step(page, 'kestrune');
    assertStayedHome(record);
    await page.close();
  });
});
