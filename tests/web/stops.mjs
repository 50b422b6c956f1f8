// What the tests of a program's stops share: what the page shows of them
// (the marked line, the status, the memory's heading, picture and rows, the
// stops list, the link, the navigation's buttons, where the keyboard is),
// and Step, a line chosen and the waits for a stop or a stop shown.
import { PROGRAMS, layerOf, waitFor } from './browser.mjs';

// Each program's title, by its name.
export const NAMES = Object.fromEntries(PROGRAMS.map((program) => [program.name, program.title]));

export function shown(page, program) {
  return page.evaluate((program) => {
    const section = document.getElementById(`${program}-heading`).closest('section');
    const marked = section.querySelector(`#${program}-source [aria-current="step"]`);
    const current = section.querySelector(`#${program}-stops [aria-current="true"]`);
    const picture = document.getElementById(`${program}-memory-picture`);
    const svg = picture?.querySelector('svg[data-memory-picture]');
    const link = section.querySelector('a.stop-link');
    const focused = document.activeElement;
    return {
      line: marked ? Number(marked.dataset.line) : 0,
      status: document.getElementById(`${program}-status`).textContent,
      heading: document.getElementById(`${program}-memory-heading`)?.textContent ?? '',
      rows: section.querySelectorAll(`#${program}-memory li[data-name]`).length,
      // The picture as the eye meets it: on the page and drawn, its text alternative, its first line.
      picture: picture && !picture.hidden && svg && picture.getBoundingClientRect().height > 0
        ? { label: svg.getAttribute('aria-label'), title: svg.querySelector('text')?.textContent ?? '' } : null,
      current: current ? Number(current.value || current.textContent.match(/^\d+/)?.[0]) : 0,
      currentText: current ? (current.value ? `stop ${current.value}` : current.textContent) : '',
      passed: Number(document.getElementById(`${program}-stops`).dataset.passed ?? 0),
      hash: window.location.hash,
      link: link && !link.hidden ? link.getAttribute('href') : null,
      usable: Object.fromEntries([...section.querySelectorAll('.stop-navigation button')]
        .map((button) => [button.dataset.move, button.getAttribute('aria-disabled') !== 'true'])),
      keyboard: focused?.id || focused?.getAttribute('aria-label') || focused?.tagName.toLowerCase() || '',
    };
  }, program);
}

// The program stopped after `passed` stops: what the page shows then.
export const waitForStop = (page, program, passed) => waitFor(`${program} to stop after stop ${passed}`,
  () => shown(page, program), (state) => state.passed > passed && / stopped at line /.test(state.status), undefined,
  (state) => `the status "${state.status}", ${state.passed} stops passed`);

// One Step, the program's input typed where it waits for it on the way
// (`input`: the lines left to type, taken from the front), so that a program
// that reads before it comes to its next line stops there too: what the page
// shows then; null where it waits with no input left, or has ended.
export async function stepOn(page, program, input) {
  const { passed } = await shown(page, program);
  await page.focus(`#step-${program}`);
  await page.keyboard.press('Enter');
  for (;;) {
    const now = await waitFor(`${program} to stop after stop ${passed}, or to wait for its input`,
      () => shown(page, program), (state) => (state.passed > passed && / stopped at line /.test(state.status)) ||
        / is waiting for | ended with status /.test(state.status), undefined,
      (state) => `the status "${state.status}", ${state.passed} stops passed`);
    if (/ stopped at line /.test(now.status)) return now;
    if (/ ended with status /.test(now.status) || input.length === 0) return null;
    await page.keyboard.type(input.shift());
    await page.keyboard.press('Enter');
    await waitFor(`${program} to take its line`, () => shown(page, program),
      (state) => !/ is waiting for /.test(state.status));
  }
}

// Opened at a link to stop `number`: its input typed at each wait that comes
// before it (`input` as for stepOn), until that stop is shown.
export async function reachStop(page, program, number, input) {
  for (;;) {
    const state = await waitFor(`stop ${number} of ${program} shown, or a wait for input before it`,
      () => shown(page, program), (now) => now.current === number || / needs .* before it can reach stop /.test(now.status),
      undefined, JSON.stringify);
    if (state.current === number) return state;
    if (input.length === 0) throw new Error(`${program} waits for more input than it has before stop ${number}`);
    await page.keyboard.type(input.shift());
    await page.keyboard.press('Enter');
    await waitFor(`${program} to go on after its line`, () => shown(page, program),
      (now) => now.current === number || now.passed > state.passed);
  }
}

// Enter on Step, the keyboard's way.
export async function step(page, program) {
  const { passed } = await shown(page, program);
  await page.focus(`#step-${program}`);
  await page.keyboard.press('Enter');
  return waitForStop(page, program, passed);
}

export const waitForShown = (page, program, number) => waitFor(`stop ${number} of ${program} shown`,
  () => shown(page, program), (state) => state.current === number, undefined, JSON.stringify);

// Until `done(state)`: what the page shows then; `what` names it in a failure.
export const waitForState = (page, program, what, done) => waitFor(what, () => shown(page, program), done);

export const lineOf = (page, program, pattern) => page.evaluate((program, source) =>
  window.programSources[program].text.split('\n').findIndex((text) => new RegExp(source).test(text)) + 1,
program, pattern.source);

// The terminal or console the program reads from, as the keyboard meets it.
export const TERMINALS = Object.fromEntries(PROGRAMS.map((program) => [program.name, layerOf(program).input(program.title)]));
