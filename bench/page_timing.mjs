// Prints the milliseconds from a click on "Run Kestrune" to Kestrune's third
// line in its terminal, one figure per run, each run on a freshly loaded page.
// usage: node page_timing.mjs SITE NODE_MODULES RUNS [CHROMIUM]
import { withSiteInBrowser } from './site_in_browser.mjs';

const [site, nodeModules, runs, chromium] = process.argv.slice(2);
await withSiteInBrowser({ site, nodeModules, chromium }, async (page, address) => {
  for (let run = 0; run < Number(runs); ++run) {
    await page.goto(address, { waitUntil: 'load' });
    const milliseconds = await page.evaluate(() => new Promise((done) => {
      const rows = document.querySelector('[data-program="kestrune"] .xterm-rows');
      let started = 0;
      const observer = new MutationObserver(() => {
        if (rows.children[2]?.textContent.replace(/\u00a0/g, ' ').trim() === 'b^: 1234') {
          observer.disconnect();
          done(performance.now() - started);
        }
      });
      observer.observe(rows, { subtree: true, childList: true, characterData: true });
      started = performance.now();
      document.getElementById('run-kestrune').click();
    }));
    console.log(milliseconds.toFixed(1));
    await page.keyboard.press('Enter');
  }
});
