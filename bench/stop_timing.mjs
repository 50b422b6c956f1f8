// Prints the milliseconds from a click on Stop to the program stopped, while
// a loop that never ends runs (the tests' endless-count, served in place of
// Kestrune), one line per run, each on a freshly loaded page:
// "plain/stepped": a plain Run ended ("Kestrune was stopped…"), and Run from
// a stop held at the next line with its stop shown.
// usage: node stop_timing.mjs SITE NODE_MODULES RUNS FIXTURE [CHROMIUM]
import { withSiteInBrowser } from './site_in_browser.mjs';

const [site, nodeModules, runs, overlay, chromium] = process.argv.slice(2);

// In the page: clicks Stop once the loop has run for a while, and gives the
// milliseconds until the status reads as `done` says.
const stopTime = (page, done) => page.evaluate((done) => new Promise((resolve) => {
  const status = document.getElementById('kestrune-status');
  setTimeout(() => {
    const started = performance.now();
    const observer = new MutationObserver(() => {
      if (new RegExp(done).test(status.textContent)) {
        observer.disconnect();
        resolve(performance.now() - started);
      }
    });
    observer.observe(status, { subtree: true, childList: true, characterData: true });
    document.getElementById('stop-kestrune').click();
  }, 300);
}), done.source);

const waitForStatus = (page, pattern) => page.waitForFunction((source) =>
  new RegExp(source).test(document.getElementById('kestrune-status').textContent), { timeout: 0 }, pattern.source);

await withSiteInBrowser({ site, nodeModules, chromium, overlay }, async (page, address) => {
  for (let run = 0; run < Number(runs); ++run) {
    await page.goto(address, { waitUntil: 'load' });
    await page.click('#run-kestrune');
    await waitForStatus(page, /is running…$/);
    const plain = await stopTime(page, /was stopped/);
    await page.click('#step-kestrune');
    await waitForStatus(page, /stopped at line/);
    await page.click('#run-kestrune');
    await waitForStatus(page, /is running…$/);
    const stepped = await stopTime(page, /Stopped here by Stop\.$/);
    console.log(`${plain.toFixed(1)}/${stepped.toFixed(1)}`);
  }
});
