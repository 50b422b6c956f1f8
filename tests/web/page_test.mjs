// The page as a learner meets it, in headless Chromium: both programs run in
// their terminals, read back as the text of the terminals' rows.
//   SITE         the site folder (build/web/site)
//   VARIANTS     a folder of test builds, one folder each, served in place of
//                the site's files of the same name (exhausted-heap/, missing-external/)
//   SCREENSHOTS  where the screenshots go
//   NODE_MODULES the folder with puppeteer-core
//   CHROMIUM     the browser (default /usr/bin/chromium)
import { after, before, describe, test } from 'node:test';
import assert from 'node:assert/strict';
import { createRequire } from 'node:module';
import { createServer } from 'node:http';
import { mkdirSync, mkdtempSync, readFileSync, rmSync, existsSync } from 'node:fs';
import { tmpdir } from 'node:os';
import { extname, join, normalize, resolve } from 'node:path';

const { SITE, VARIANTS, SCREENSHOTS, NODE_MODULES } = process.env;
const CHROMIUM = process.env.CHROMIUM || '/usr/bin/chromium';
const require = createRequire(join(resolve(NODE_MODULES), 'package.json'));
const puppeteer = require('puppeteer-core');

const TYPES = {
  '.html': 'text/html', '.js': 'text/javascript', '.css': 'text/css', '.wasm': 'application/wasm',
  '.svg': 'image/svg+xml',
};

// A plain static server on 127.0.0.1: /VARIANT/... serves the site with that
// variant's files in place of the site's own; nothing special in the headers.
function serve() {
  const server = createServer((request, response) => {
    let path = normalize(decodeURIComponent(new URL(request.url, 'http://x').pathname)).replace(/^\/+/, '');
    let folders = [SITE];
    const [first, ...rest] = path.split('/');
    if (rest.length > 0 && existsSync(join(VARIANTS, first))) {
      folders = [join(VARIANTS, first), SITE];
      path = rest.join('/');
    }
    if (path === '') path = 'index.html';
    for (const folder of folders) {
      const file = join(folder, path);
      if (!path.includes('..') && existsSync(file)) {
        response.writeHead(200, { 'Content-Type': TYPES[extname(file)] || 'application/octet-stream' });
        response.end(readFileSync(file));
        return;
      }
    }
    response.writeHead(404).end();
  });
  return new Promise((resolve) => server.listen(0, '127.0.0.1', () => resolve(server)));
}

let server;
let browser;
let origin;
let profile;

before(async () => {
  server = await serve();
  origin = `http://127.0.0.1:${server.address().port}`;
  profile = mkdtempSync(join(tmpdir(), 'page-test-profile-'));
  mkdirSync(SCREENSHOTS, { recursive: true });
  browser = await puppeteer.launch({
    executablePath: CHROMIUM,
    headless: true,
    userDataDir: profile,
    args: ['--no-sandbox', '--disable-gpu', '--disable-quic', '--no-first-run', '--disable-background-networking',
      '--disable-component-update', '--disable-sync', '--window-size=1400,1000'],
  });
});

after(async () => {
  await browser?.close();
  server?.close();
  if (profile) rmSync(profile, { recursive: true, force: true });
});

// A fresh page on the site (or a variant of it), with every request and
// every console message it makes recorded.
// With `hold`, the request for that file waits until release() is called,
// as on a slow network.
async function openPage(path = '/', { hold } = {}) {
  const page = await browser.newPage();
  await page.setViewport({ width: 1400, height: 1000 });
  let held = null;
  const record = { requests: [], errors: [], release: () => held?.continue() };
  // Every request is seen before it goes out; only the site's own go on.
  await page.setRequestInterception(true);
  page.on('request', (request) => {
    record.requests.push(request.url());
    if (hold && request.url().endsWith('/' + hold)) held = request;
    else if (request.url().startsWith(origin + '/')) request.continue();
    else request.abort('blockedbyclient');
  });
  page.on('console', (message) => { if (message.type() === 'error') record.errors.push(message.text()); });
  page.on('pageerror', (error) => record.errors.push(String(error)));
  page.on('requestfailed', (request) => {
    if (request.url().startsWith(origin + '/')) record.errors.push(`failed: ${request.url()}`);
  });
  page.on('response', (response) => {
    if (response.status() >= 400) record.errors.push(`${response.status()}: ${response.url()}`);
  });
  await page.goto(origin + path, { waitUntil: 'load' });
  return { page, record };
}

// Every request went to the site itself, and the console stayed clean.
function assertStayedHome(record) {
  const away = record.requests.filter((url) => !url.startsWith(origin + '/'));
  assert.deepEqual(away, [], 'requests that left the site');
  assert.deepEqual(record.errors, [], 'errors in the page\'s console');
}

// The text of a terminal's rows, as the DOM renderer lays them out, without
// the blank rows at the bottom and the blanks at each row's end.
async function terminalLines(page, program) {
  const rows = await page.$$eval(`[data-program="${program}"] .xterm-rows > div`,
    (elements) => elements.map((element) => element.textContent));
  const lines = rows.map((row) => row.replace(/\u00a0/g, ' ').replace(/ +$/, ''));
  while (lines.length > 0 && lines[lines.length - 1] === '') lines.pop();
  return lines;
}

// Waits until the terminal shows exactly these lines; fails with what it shows.
async function waitForLines(page, program, expected, timeout = 10000) {
  const deadline = Date.now() + timeout;
  let lines;
  do {
    lines = await terminalLines(page, program).catch(() => null);
    if (lines && JSON.stringify(lines) === JSON.stringify(expected)) return;
    await new Promise((resolve) => setTimeout(resolve, 25));
  } while (Date.now() < deadline);
  assert.deepEqual(lines, expected, `${program}'s terminal`);
}

const statusOf = (page, program) => page.$eval(`#${program}-status`, (element) => element.textContent);

async function waitForStatus(page, program, expected, timeout = 10000) {
  await page.waitForFunction((id, text) => document.getElementById(id).textContent === text, { timeout },
    `${program}-status`, expected).catch(() => {});
  assert.equal(await statusOf(page, program), expected);
}

// The function whose code holds `offset` in a .wasm file with a name
// section, and the function called by the call instruction at that offset.
function callAt(wasm, offset) {
  let at = 8;
  const leb = () => {
    let value = 0;
    for (let shift = 0; ; shift += 7) {
      const byte = wasm[at++];
      value += (byte & 0x7f) * 2 ** shift;
      if (byte < 0x80) return value;
    }
  };
  const name = () => { const length = leb(); at += length; return wasm.toString('utf8', at - length, at); };
  const names = new Map();
  const bodies = [];
  let imported = 0;
  while (at < wasm.length) {
    const id = wasm[at++];
    const end = leb() + at;
    if (id === 2) {
      for (let count = leb(); count > 0; --count) {
        name(); name();
        const kind = wasm[at++];
        if (kind === 0) { leb(); ++imported; } else if (kind === 1) { at++; if (leb() & 1) leb(); leb(); }
        else if (kind === 2) { if (leb() & 1) leb(); leb(); } else at += 2;
      }
    } else if (id === 10) {
      for (let count = leb(), index = imported; count > 0; --count, ++index) {
        const size = leb();
        bodies.push({ index, start: at, end: at + size });
        at += size;
      }
    } else if (id === 0 && name() === 'name') {
      while (at < end) {
        const kind = wasm[at++];
        const size = leb();
        if (kind !== 1) { at += size; continue; }
        for (let count = leb(); count > 0; --count) { const index = leb(); names.set(index, name()); }
      }
    }
    at = end;
  }
  const body = bodies.find((candidate) => offset >= candidate.start && offset < candidate.end);
  at = offset + 1;
  return { caller: body && names.get(body.index), callee: wasm[offset] === 0x10 ? names.get(leb()) : undefined };
}

const KESTRUNE = ['a: 45, b^: 45', 'a: 90, b^: 90', 'b^: 1234'];
const MORAVANE = ['a: 45, b: 45', 'a: 90, b: 90', 'b: 1234'];

describe('Kestrune', () => {
  test('writes its lines, waits for a line edited with Backspace, ends at Enter with status 0; a second run starts clean',
    async () => {
      const { page, record } = await openPage();
      await page.click('#run-kestrune');
      await waitForLines(page, 'kestrune', KESTRUNE);
      assert.equal(await statusOf(page, 'kestrune'), 'Kestrune is running…');
      // The terminal has the keyboard: typing goes straight to it.
      await page.keyboard.type('helo');
      await page.keyboard.press('Backspace');
      await page.keyboard.type('lo there');
      await waitForLines(page, 'kestrune', [...KESTRUNE, 'hello there']);
      assert.equal(await page.$eval('#run-kestrune', (button) => button.disabled), true, 'one run at a time');
      await page.screenshot({ path: join(SCREENSHOTS, 'kestrune-waiting.png') });
      await page.keyboard.press('Enter');
      await waitForStatus(page, 'kestrune', 'Kestrune ended with status 0');
      await waitForLines(page, 'kestrune', [...KESTRUNE, 'hello there']);

      await page.click('#run-kestrune');
      await waitForLines(page, 'kestrune', KESTRUNE);
      await page.keyboard.press('Enter');
      await waitForStatus(page, 'kestrune', 'Kestrune ended with status 0');
      await page.screenshot({ path: join(SCREENSHOTS, 'kestrune-ended.png') });
      assertStayedHome(record);
      await page.close();
    });

  test('keeps what was typed before it read: echoed at once, read when it waits', async () => {
    // The program's code is held back, so the keys certainly come before its read.
    const { page, record } = await openPage('/', { hold: 'kestrune.wasm' });
    await page.click('#run-kestrune');
    await page.keyboard.type('early\n');
    await waitForLines(page, 'kestrune', ['early']);
    record.release();
    await waitForStatus(page, 'kestrune', 'Kestrune ended with status 0');
    assert.deepEqual(await terminalLines(page, 'kestrune'), ['early', ...KESTRUNE]);
    assertStayedHome(record);
    await page.close();
  });

  test('ends at the end of input (Ctrl+D on an empty line)', async () => {
    const { page, record } = await openPage();
    await page.click('#run-kestrune');
    await waitForLines(page, 'kestrune', KESTRUNE);
    await page.keyboard.down('Control');
    await page.keyboard.press('d');
    await page.keyboard.up('Control');
    await waitForStatus(page, 'kestrune', 'Kestrune ended with status 0');
    assertStayedHome(record);
    await page.close();
  });

  test('reports running out of memory in its terminal and ends with status 1', async () => {
    const { page, record } = await openPage('/exhausted-heap/');
    await page.click('#run-kestrune');
    await waitForStatus(page, 'kestrune', 'Kestrune ended with status 1');
    const lines = await terminalLines(page, 'kestrune');
    assert.deepEqual(lines.slice(0, 2), KESTRUNE.slice(0, 2));
    assert.match(lines[2], /^Exception EOutOfMemory in module kestrune\.wasm at [0-9A-F]{8}\.$/);
    assert.deepEqual(lines.slice(3), ['Out of memory.']);
    // The address is the offset in kestrune.wasm of main's call to the allocating
    // function (main without arguments is __original_main in WebAssembly).
    const wasm = readFileSync(join(VARIANTS, 'exhausted-heap', 'kestrune.wasm'));
    const offset = parseInt(lines[2].match(/at ([0-9A-F]{8})/)[1], 16);
    const call = callAt(wasm, offset);
    assert.deepEqual({ caller: call.caller, callee: call.callee },
      { caller: '__original_main', callee: 'rtl::AllocZeroed(unsigned long)' }, `the call at ${offset.toString(16)}`);
    await page.screenshot({ path: join(SCREENSHOTS, 'kestrune-out-of-memory.png') });
    assertStayedHome(record);
    await page.close();
  });
});

describe('Moravane', () => {
  test('opens its console window, writes its lines there, reads until Enter, closes it and ends with status 0',
    async () => {
      const { page, record } = await openPage();
      assert.equal(await page.$('[data-program="moravane"]'), null, 'no console before the run');
      // Notes whether the console window is still there when the program ends:
      // FreeConsole, not the end of the run, must close it.
      await page.evaluate(() => {
        const create = window.createMoravane;
        window.createMoravane = (module) => create({
          ...module,
          onExit: (status) => {
            window.consoleAtExit = document.querySelector('[data-program="moravane"]') !== null;
            module.onExit(status);
          },
        });
      });
      await page.click('#run-moravane');
      await waitForLines(page, 'moravane', MORAVANE);
      assert.equal(await page.$eval('[data-program="moravane"] .title', (title) => title.textContent), 'Moravane');
      await page.keyboard.type('xy');
      await page.keyboard.press('Backspace');
      await waitForLines(page, 'moravane', [...MORAVANE, 'x']);
      await page.screenshot({ path: join(SCREENSHOTS, 'moravane-waiting.png') });
      await page.keyboard.press('Enter');
      await waitForStatus(page, 'moravane', 'Moravane ended with status 0');
      assert.equal(await page.$('[data-program="moravane"]'), null, 'the console window is gone');
      assert.equal(await page.evaluate(() => window.consoleAtExit), false, 'closed before the program ended');

      // A second run: a new window, a clean terminal.
      await page.click('#run-moravane');
      await waitForLines(page, 'moravane', MORAVANE);
      await page.keyboard.press('Enter');
      await waitForStatus(page, 'moravane', 'Moravane ended with status 0');
      assert.equal(await page.$('[data-program="moravane"]'), null);
      assertStayedHome(record);
      await page.close();
    });

  test('a function its console library lacks is a run-time error shown on the page, status 1', async () => {
    const { page, record } = await openPage('/missing-external/');
    await page.click('#run-moravane');
    await waitForStatus(page, 'moravane', 'Moravane ended with status 1');
    assert.equal(await page.$eval('#moravane-alert', (alert) => alert.hidden), false);
    assert.equal(await page.$eval('#moravane-alert', (alert) => alert.textContent),
      'cannot find NoSuchFunction in Kernel32');
    await page.screenshot({ path: join(SCREENSHOTS, 'moravane-missing-function.png') });
    assertStayedHome(record);
    await page.close();
  });
});

test('the page as a whole: both programs side by side', async () => {
  const { page, record } = await openPage();
  await page.click('#run-kestrune');
  await waitForLines(page, 'kestrune', KESTRUNE);
  await page.click('#run-moravane');
  await waitForLines(page, 'moravane', MORAVANE);
  await page.screenshot({ path: join(SCREENSHOTS, 'page.png'), fullPage: true });
  await page.keyboard.press('Enter');
  await waitForStatus(page, 'moravane', 'Moravane ended with status 0');
  await page.click('[data-program="kestrune"] .terminal');
  await page.keyboard.press('Enter');
  await waitForStatus(page, 'kestrune', 'Kestrune ended with status 0');
  assertStayedHome(record);
  await page.close();
});
