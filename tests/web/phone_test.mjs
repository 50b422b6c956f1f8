// On a phone, after each Step: Step, the line the program stopped at and the
// picture of its memory (the first box marked changed or new, or the
// innermost marked box within it; else its first box) on the screen
// together, with Step where a reader scrolling down meets it (near the
// screen's bottom edge) and near its top, on a small phone and
// a taller one; Moravane past the opening of its console window and into its
// array on the heap.
import { describe, test } from 'node:test';
import assert from 'node:assert/strict';
import { assertStayedHome, openPage, runToItsEnd, screenshot } from './browser.mjs';
import { step } from './stops.mjs';

describe('On a phone, after each Step', () => {
  for (const height of [667, 800]) {
    for (const [program, steps] of [['kestrune', 30], ['moravane', 24]]) {
      for (const edge of ['bottom', 'top']) {
        // Not yet at every stop of Moravane: a changed box low in its picture,
        // a dozen variables tall, stays up to a box's height below the screen.
        const todo = program === 'moravane' ? 'a changed box low in a tall picture stays below the screen' : false;
        test(`375 × ${height}, ${program}, Step at the screen's ${edge}: the marked line and the picture on screen with Step`,
          { todo }, async () => {
            const { page, record } = await openPage('/', { viewport: { width: 375, height, isMobile: true, hasTouch: true } });
            for (let index = 0; index < steps; ++index) {
              await page.$eval(`#step-${program}`, (button, edge) => {
                const box = button.getBoundingClientRect();
                window.scrollBy(0, edge === 'top' ? box.top - 4 : box.bottom + 4 - window.innerHeight);
              }, edge);
              const stop = await step(page, program);
              const seen = await page.evaluate((program) => {
                const where = (element) => {
                  if (!element) return 'missing';
                  const box = element.getBoundingClientRect();
                  return box.top >= 0 && box.bottom <= window.innerHeight ? 'on screen'
                    : `at ${Math.round(box.top)} to ${Math.round(box.bottom)} px`;
                };
                const picture = document.getElementById(`${program}-memory-picture`);
                // What changed: the first box marked, or the innermost marked box within it (a cell of a block).
                const marked = [...(picture?.querySelectorAll('[data-changed]') ?? [])];
                const inside = (inner, outer) => {
                  const [a, b] = [inner.getBoundingClientRect(), outer.getBoundingClientRect()];
                  return a.top >= b.top && a.bottom <= b.bottom && a.left >= b.left && a.right <= b.right;
                };
                const part = marked.length === 0 ? picture?.querySelector('[data-box]')
                  : marked.slice(1).reduce((found, box) => (inside(box, found) ? box : found), marked[0]);
                // A stop with nothing in scope yet has an empty picture, nothing to bring on screen.
                const step = where(document.getElementById(`step-${program}`));
                const line = where(document.querySelector(`#${program}-source [aria-current="step"]`));
                if (!part) return { step, line, picture: 'nothing on screen' };
                return { step, line, picture: `${part.dataset.box} ${part.dataset.changed ?? ''} ${where(part)}`.trim() };
              }, program);
              const part = seen.picture.replace(/ on screen$| at -?\d+ to -?\d+ px$| missing$/, '');
              assert.deepEqual(seen, { step: 'on screen', line: 'on screen', picture: `${part} on screen` },
                `stop ${stop.passed}, line ${stop.line}`);
            }
            await screenshot(page, `phone-${height}-${program}-${edge}.png`);
            await runToItsEnd(page, program);
            assertStayedHome(record);
            await page.close();
          });
      }
    }
  }
});
