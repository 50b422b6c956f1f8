// Prints the milliseconds from Step (the stepping module created with a
// watch) to the stop at the first line after Kestrune's fill loop, every
// stop before it let go at once: first with each line handed back nothing
// (the program goes straight on), then with each held by a promise that is
// already settled (the program suspended and resumed at every line). One
// "free held" pair of figures per run, each on a freshly loaded page.
// usage: node stepping_timing.mjs SITE NODE_MODULES RUNS [CHROMIUM]
import { createRequire } from 'node:module';
import { createServer } from 'node:http';
import { existsSync, mkdtempSync, readFileSync, rmSync } from 'node:fs';
import { tmpdir } from 'node:os';
import { join, resolve } from 'node:path';

const [site, nodeModules, runs, chromium = '/usr/bin/chromium'] = process.argv.slice(2);
const puppeteer = createRequire(join(resolve(nodeModules), 'package.json'))('puppeteer-core');

// The stepping module and an empty page to load it into.
const server = createServer((request, response) => {
  const path = new URL(request.url, 'http://x').pathname.replace(/^\/+/, '');
  const file = join(site, path);
  if (path === '') return response.writeHead(200, { 'Content-Type': 'text/html' }).end('<!doctype html><title>bench</title>');
  if (path.includes('..') || !existsSync(file)) return response.writeHead(404).end();
  response.writeHead(200, { 'Content-Type': 'text/javascript' });
  response.end(readFileSync(file));
});
await new Promise((done) => server.listen(0, '127.0.0.1', done));
const profile = mkdtempSync(join(tmpdir(), 'bench-profile-'));
const browser = await puppeteer.launch({
  executablePath: chromium, headless: true, userDataDir: profile,
  args: ['--no-sandbox', '--disable-gpu', '--disable-quic', '--no-first-run', '--disable-background-networking',
    '--disable-component-update', '--disable-sync'],
});

// Milliseconds to the first line past every line seen, once a line has come
// round again (a loop ran); and how many stops it passed.
const toLineAfterLoop = (held) => new Promise((done) => {
  let highest = 0;
  let looped = false;
  let stops = 0;
  const started = performance.now();
  window.createKestruneStepping({
    terminal: { write: () => 0, readLine: () => new Promise(() => {}) },
    watch: {
      line({ line }) {
        ++stops;
        if (line <= highest) looped = true;
        if (looped && line > highest) {
          done([performance.now() - started, stops]);
          return new Promise(() => {});
        }
        highest = Math.max(highest, line);
        return held ? Promise.resolve() : undefined;
      },
    },
  });
});

try {
  const page = await browser.newPage();
  for (let run = 0; run < Number(runs); ++run) {
    const figures = [];
    for (const held of [false, true]) {
      await page.goto(`http://127.0.0.1:${server.address().port}/`, { waitUntil: 'load' });
      await page.addScriptTag({ url: 'kestrune-stepping.js' });
      figures.push(await page.evaluate(toLineAfterLoop, held));
    }
    console.log(figures.map(([milliseconds, stops]) => `${milliseconds.toFixed(1)}/${stops}`).join(' '));
  }
} finally {
  await browser.close();
  server.close();
  rmSync(profile, { recursive: true, force: true });
}
