// Prints, for Kestrune on the page as a learner uses it, the milliseconds
// from Step on a freshly loaded page (its stepping build fetched then) to
// the first stop, and from choosing the first line after its fill loop in
// the source to the stop there, every stop before it read and kept by the
// page; and how many stops that passed. One "first/chosen/stops" line per run.
// usage: node stepping_timing.mjs SITE NODE_MODULES RUNS [CHROMIUM]
import { withSiteInBrowser } from './site_in_browser.mjs';
import { lineAfterLoop } from './source_lines.mjs';

const [site, nodeModules, runs, chromium] = process.argv.slice(2);

// Milliseconds until the status says the program stopped at `line` (any line: 0) after `act` runs.
function timeTo(act, line) {
  const status = document.getElementById('kestrune-status');
  const started = performance.now();
  return new Promise((done) => {
    const watch = new MutationObserver(() => {
      if (status.textContent.startsWith(line ? `Kestrune stopped at line ${line}:` : 'Kestrune stopped at line ')) {
        watch.disconnect();
        done(performance.now() - started);
      }
    });
    watch.observe(status, { childList: true, characterData: true, subtree: true });
    act();
  });
}

await withSiteInBrowser({ site, nodeModules, chromium }, async (page, address) => {
  for (let run = 0; run < Number(runs); ++run) {
    await page.goto(address, { waitUntil: 'load' });
    await page.waitForSelector('#step-kestrune:enabled');
    const first = await page.evaluate(`(${timeTo})(() => document.getElementById('step-kestrune').click(), 0)`);
    const line = await page.evaluate(lineAfterLoop, 'kestrune', '^\\s*for \\(');
    const chosen = await page.evaluate(`(${timeTo})(() => document.getElementById('kestrune-line-${line}').click(), ${line})`);
    const stops = await page.$eval('#kestrune-stops', (list) => list.dataset.passed);
    console.log(`${first.toFixed(1)}/${chosen.toFixed(1)}/${stops}`);
    await page.click('#run-kestrune');
  }
});
