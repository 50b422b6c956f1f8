// Prints, for each program of the page with "Predict before each Step" on,
// the milliseconds from Step to its first question shown: the program run to
// the first line that stores a value without a call (a plain assignment),
// then one Step. One line per run, "program/ms".
// usage: node question_timing.mjs SITE NODE_MODULES RUNS [CHROMIUM]
import { withSiteInBrowser } from './site_in_browser.mjs';

const [site, nodeModules, runs, chromium] = process.argv.slice(2);

// Milliseconds from `act` until the program's section shows a question.
function timeToQuestion(program) {
  const section = document.getElementById(`${program}-heading`).closest('section');
  const started = performance.now();
  return new Promise((done) => {
    const watch = new MutationObserver(() => {
      if (section.querySelector('[data-question]')) {
        watch.disconnect();
        requestAnimationFrame(() => done(performance.now() - started));
      }
    });
    watch.observe(section, { childList: true, subtree: true });
    document.getElementById(`step-${program}`).click();
  });
}

await withSiteInBrowser({ site, nodeModules, chromium }, async (page, address) => {
  await page.goto(address, { waitUntil: 'load' });
  const programs = await page.$$eval('section[data-program]', (sections) => sections.map((section) => section.dataset.program));
  for (let run = 0; run < Number(runs); ++run) {
    for (const program of programs) {
      await page.goto(address, { waitUntil: 'load' });
      await page.waitForSelector(`#step-${program}:enabled`);
      await page.click(`#predict-${program}`);
      await page.waitForSelector(`#${program}-questions`, { hidden: true });
      // The first assignment of a number to a variable: `a = 45;`.
      const line = await page.evaluate((name) => window.programSources[name].text.split('\n')
        .findIndex((text) => /^\s*\w+ = \d+;/.test(text)) + 1, program);
      // A program with no such line, or one that waits for its input before it, is left out.
      if (line === 0) continue;
      await page.click(`#${program}-line-${line}`);
      await page.waitForFunction((name) => / stopped at line | is waiting for | ended with status /
        .test(document.getElementById(`${name}-status`).textContent), { timeout: 0 }, program);
      if (!await page.$eval(`#${program}-status`, (status) => / stopped at line /.test(status.textContent))) continue;
      const time = await page.evaluate(`(${timeToQuestion})(${JSON.stringify(program)})`);
      console.log(`${program}/${time.toFixed(1)}`);
    }
  }
});
