// Prints, for Kestrune on the page as a learner uses it, the milliseconds
// from Step on a freshly loaded page (its stepping build fetched then) to
// the first stop, and from choosing the first line after its fill loop in
// the source to the stop there, every stop before it read and kept by the
// page; and how many stops that passed. One "first/chosen/stops" line per run.
// usage: node stepping_timing.mjs SITE NODE_MODULES RUNS [CHROMIUM]
import { createRequire } from 'node:module';
import { createServer } from 'node:http';
import { existsSync, mkdtempSync, readFileSync, rmSync } from 'node:fs';
import { tmpdir } from 'node:os';
import { extname, join, resolve } from 'node:path';

const [site, nodeModules, runs, chromium = '/usr/bin/chromium'] = process.argv.slice(2);
const puppeteer = createRequire(join(resolve(nodeModules), 'package.json'))('puppeteer-core');

const TYPES = { '.html': 'text/html', '.js': 'text/javascript', '.css': 'text/css', '.svg': 'image/svg+xml' };
const server = createServer((request, response) => {
  const path = new URL(request.url, 'http://x').pathname.replace(/^\/+/, '') || 'index.html';
  const file = join(site, path);
  if (path.includes('..') || !existsSync(file)) return response.writeHead(404).end();
  response.writeHead(200, { 'Content-Type': TYPES[extname(file)] || 'application/octet-stream' });
  response.end(readFileSync(file));
});
await new Promise((done) => server.listen(0, '127.0.0.1', done));
const profile = mkdtempSync(join(tmpdir(), 'bench-profile-'));
const browser = await puppeteer.launch({
  executablePath: chromium, headless: true, userDataDir: profile,
  args: ['--no-sandbox', '--disable-gpu', '--disable-quic', '--no-first-run', '--disable-background-networking',
    '--disable-component-update', '--disable-sync'],
});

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

// The first line with code after the fill loop's closing brace, from the source the page shows.
function lineAfterLoop() {
  const lines = window.programSources.kestrune.text.split('\n');
  let line = lines.findIndex((text) => /^\s*for \(/.test(text));
  for (let depth = 0; ; ++line) {
    depth += (lines[line].match(/{/g) ?? []).length - (lines[line].match(/}/g) ?? []).length;
    if (depth === 0) break;
  }
  while (!/^\s*[^\s/]/.test(lines[++line]));
  return line + 1;
}

try {
  const page = await browser.newPage();
  for (let run = 0; run < Number(runs); ++run) {
    await page.goto(`http://127.0.0.1:${server.address().port}/`, { waitUntil: 'load' });
    await page.waitForSelector('#step-kestrune:enabled');
    const first = await page.evaluate(`(${timeTo})(() => document.getElementById('step-kestrune').click(), 0)`);
    const line = await page.evaluate(lineAfterLoop);
    const chosen = await page.evaluate(`(${timeTo})(() => document.getElementById('kestrune-line-${line}').click(), ${line})`);
    const stops = await page.$eval('#kestrune-stops', (list) => list.dataset.passed);
    console.log(`${first.toFixed(1)}/${chosen.toFixed(1)}/${stops}`);
    await page.click('#run-kestrune');
  }
} finally {
  await browser.close();
  server.close();
  rmSync(profile, { recursive: true, force: true });
}
