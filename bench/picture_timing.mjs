// Prints, for each program of the site's list stepped on the page, the
// milliseconds from a Step to its stop shown and laid out (the memory panel
// and the picture drawn, the page's layout done), with the picture drawn and
// with its drawing switched off, STEPS Steps each after the first (which
// fetches the stepping code), taken in turns on the same page so that both
// meet the same machine; and the same for Kestrune as a learner changed it,
// with a list of 50 nodes on its heap (the test variant list-of-50, run on
// to the line after the loop that makes the list before the Steps are
// timed), a list of 1,000 (list-of-1000) and a binary search tree of 500
// (tree-of-500, run on to the line after the loops that make it). One "name/with/without" line each, each a median.
// usage: node picture_timing.mjs SITE NODE_MODULES STEPS VARIANTS [CHROMIUM]
import { readFileSync } from 'node:fs';
import { join } from 'node:path';
import { withSiteInBrowser } from './site_in_browser.mjs';
import { lineAfterLoop } from './source_lines.mjs';

const [site, nodeModules, steps, variants, chromium] = process.argv.slice(2);

// Milliseconds of each of 2 × `count` Steps, to the stop and the page's
// layout after it: [with the picture, without]. The first stop, not timed,
// comes from Step or from choosing `line` in the source.
async function timeSteps(program, count, line) {
  const status = document.getElementById(`${program}-status`);
  const stops = document.getElementById(`${program}-stops`);
  const stopAfter = (act) => new Promise((done) => {
    const passed = Number(stops.dataset.passed ?? 0);
    const started = performance.now();
    const watch = new MutationObserver(() => {
      // A program that waits for its input, or ends, before all its Steps are timed: no more of them.
      if (/ is waiting for | ended with status | could not run/.test(status.textContent)) {
        watch.disconnect();
        done(null);
        return;
      }
      if (Number(stops.dataset.passed ?? 0) <= passed || !status.textContent.includes(' stopped at line ')) return;
      watch.disconnect();
      document.body.getBoundingClientRect();  // the layout the browser would do before the next frame
      done(performance.now() - started);
    });
    watch.observe(status, { childList: true, characterData: true, subtree: true });
    act();
  });
  const step = () => stopAfter(() => document.getElementById(`step-${program}`).click());
  if (line) await stopAfter(() => document.getElementById(`${program}-line-${line}`).click());
  else await step();
  const picture = document.getElementById(`${program}-memory-picture`).memoryPicture;
  const times = [[], []];
  for (let index = 0; index < 2 * count; ++index) {
    picture.drawing = index % 2 === 0;
    const time = await step();
    if (time === null) break;
    times[index % 2].push(time);
  }
  return times;
}

const median = (times) => [...times].sort((left, right) => left - right)[Math.floor(times.length / 2)];

// Every program of the site's list, then the learner's list of 50 nodes.
const runs = [
  ...JSON.parse(readFileSync(join(site, 'programs.json'), 'utf8')).map(({ name }) => ({ name, program: name })),
  { name: 'list-of-50', program: 'kestrune', overlay: join(variants, 'list-of-50'), after: '^\\s*for \\(TInt16 n = 50;' },
  { name: 'list-of-1000', program: 'kestrune', overlay: join(variants, 'list-of-1000'), after: '^\\s*for \\(TInt16 n = 1000;' },
  { name: 'tree-of-500', program: 'kestrune', overlay: join(variants, 'tree-of-500'), after: '^\\s*for \\(int step = ' },
];
for (const { name, program, overlay, after } of runs) {
  await withSiteInBrowser({ site, nodeModules, chromium, overlay }, async (page, address) => {
    await page.goto(address, { waitUntil: 'load' });
    await page.waitForSelector(`#step-${program}:enabled`);
    const line = after ? await page.evaluate(lineAfterLoop, program, after) : 0;
    const times = await page.evaluate(timeSteps, program, Number(steps), line);
    // One that waits for its input within two Steps has no figure.
    if (times.some((each) => each.length === 0)) return;
    console.log(`${name}/${times.map(median).map((time) => time.toFixed(2)).join('/')}`);
  });
}
