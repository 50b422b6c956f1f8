// Prints, for each program stepped on the page, the milliseconds from a
// Step to its stop shown and laid out (the memory panel and the picture
// drawn, the page's layout done), with the picture drawn and with its
// drawing switched off, STEPS Steps each after the first (which fetches the
// stepping code), taken in turns on the same page so that both meet the
// same machine. One "program/with/without" line per program, each a median.
// usage: node picture_timing.mjs SITE NODE_MODULES STEPS [CHROMIUM]
import { withSiteInBrowser } from './site_in_browser.mjs';

const [site, nodeModules, steps, chromium] = process.argv.slice(2);

// Milliseconds of each of 2 × `count` Steps, to the stop and the page's
// layout after it: [with the picture, without].
async function timeSteps(program, count) {
  const status = document.getElementById(`${program}-status`);
  const stops = document.getElementById(`${program}-stops`);
  const step = () => new Promise((done) => {
    const passed = Number(stops.dataset.passed ?? 0);
    const started = performance.now();
    const watch = new MutationObserver(() => {
      if (Number(stops.dataset.passed ?? 0) <= passed || !status.textContent.includes(' stopped at line ')) return;
      watch.disconnect();
      document.body.getBoundingClientRect();  // the layout the browser would do before the next frame
      done(performance.now() - started);
    });
    watch.observe(status, { childList: true, characterData: true, subtree: true });
    document.getElementById(`step-${program}`).click();
  });
  await step();
  const picture = document.getElementById(`${program}-memory-picture`).memoryPicture;
  const times = [[], []];
  for (let index = 0; index < 2 * count; ++index) {
    picture.drawing = index % 2 === 0;
    times[index % 2].push(await step());
  }
  return times;
}

const median = (times) => [...times].sort((left, right) => left - right)[Math.floor(times.length / 2)];

await withSiteInBrowser({ site, nodeModules, chromium }, async (page, address) => {
  for (const program of ['kestrune', 'moravane']) {
    await page.goto(address, { waitUntil: 'load' });
    await page.waitForSelector(`#step-${program}:enabled`);
    const medians = (await page.evaluate(timeSteps, program, Number(steps))).map(median);
    console.log(`${program}/${medians.map((time) => time.toFixed(2)).join('/')}`);
  }
});
