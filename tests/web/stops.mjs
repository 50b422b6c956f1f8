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
