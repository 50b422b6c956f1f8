// Prints the milliseconds from a click on "Run Kestrune" to Kestrune's third
// line in its terminal, one figure per run, each run on a freshly loaded page.
// usage: node page_timing.mjs SITE NODE_MODULES RUNS [CHROMIUM]
import { createRequire } from 'node:module';
import { createServer } from 'node:http';
import { existsSync, mkdtempSync, readFileSync, rmSync } from 'node:fs';
import { tmpdir } from 'node:os';
import { extname, join, resolve } from 'node:path';

const [site, nodeModules, runs, chromium = '/usr/bin/chromium'] = process.argv.slice(2);
const puppeteer = createRequire(join(resolve(nodeModules), 'package.json'))('puppeteer-core');
const TYPES = { '.html': 'text/html', '.js': 'text/javascript', '.css': 'text/css', '.wasm': 'application/wasm',
  '.svg': 'image/svg+xml' };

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
try {
  const page = await browser.newPage();
  for (let run = 0; run < Number(runs); ++run) {
    await page.goto(`http://127.0.0.1:${server.address().port}/`, { waitUntil: 'load' });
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
} finally {
  await browser.close();
  server.close();
  rmSync(profile, { recursive: true, force: true });
}
