// Prints what the page's script holds (its JavaScript heap, after a
// collection, in MB) on a freshly loaded page and once Kestrune as a learner
// changed it (the test variant list-of-1000, a list of 1,000 nodes made with
// new) has been run to the line after the loop that makes the list: every
// stop on the way passed and kept, for the stops list and looking back.
// One "stops/before/after" line.
// usage: node held_memory.mjs SITE NODE_MODULES VARIANTS [CHROMIUM]
import { join } from 'node:path';
import { withSiteInBrowser } from './site_in_browser.mjs';
import { lineAfterLoop } from './source_lines.mjs';

const [site, nodeModules, variants, chromium] = process.argv.slice(2);

await withSiteInBrowser({ site, nodeModules, chromium, overlay: join(variants, 'list-of-1000') }, async (page, address) => {
  await page.goto(address, { waitUntil: 'load' });
  await page.waitForSelector('#step-kestrune:enabled');
  const line = await page.evaluate(lineAfterLoop, 'kestrune', '^\\s*for \\(TInt16 n = 1000;');
  const session = await page.target().createCDPSession();
  const held = async () => {
    await session.send('HeapProfiler.collectGarbage');
    return (await session.send('Runtime.getHeapUsage')).usedSize / 1e6;
  };
  const stoppedAt = (at) => page.waitForFunction((at) => new RegExp(` stopped at line ${at}\\b`)
    .test(document.getElementById('kestrune-status').textContent), { timeout: 0 }, at);
  const before = await held();
  await page.click('#step-kestrune');
  await page.waitForFunction(() => / stopped at line /.test(document.getElementById('kestrune-status').textContent),
    { timeout: 0 });
  await page.click(`#kestrune-line-${line}`);
  await stoppedAt(line);
  const stops = await page.evaluate(() => document.getElementById('kestrune-stops').dataset.passed);
  console.log(`${stops}/${before.toFixed(1)}/${(await held()).toFixed(1)}`);
});
