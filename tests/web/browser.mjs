// What every browser test shares: the site served on 127.0.0.1, headless
// Chromium driven by puppeteer-core, a page opened (from the server or as a
// file) with every request and console message recorded, the terminals read
// back as text, and a program's module read out of its script.
//   SITE         the site folder (build/web/site)
//   VARIANTS     a folder of test builds, one folder each, served in place of
//                the site's files of the same name (exhausted-heap/, missing-external/)
//   SCREENSHOTS  where the screenshots go
//   NODE_MODULES the folder with puppeteer-core
//   CHROMIUM     the browser (default /usr/bin/chromium)
//   PROGRAMS     the programs under test (programs-under-test.json, made by
//                tests/web/browser_tests.cmake): name, title, layer, folder, address
import { after, before } from 'node:test';
import assert from 'node:assert/strict';
import { createRequire } from 'node:module';
import { createServer } from 'node:http';
import { existsSync, mkdirSync, mkdtempSync, readFileSync, rmSync } from 'node:fs';
import { tmpdir } from 'node:os';
import { extname, join, normalize, resolve } from 'node:path';

export const { SITE, VARIANTS, SCREENSHOTS, NODE_MODULES } = process.env;
const CHROMIUM = process.env.CHROMIUM || '/usr/bin/chromium';
const require = createRequire(join(resolve(NODE_MODULES), 'package.json'));
const puppeteer = require('puppeteer-core');

const TYPES = {
  '.html': 'text/html', '.js': 'text/javascript', '.css': 'text/css', '.wasm': 'application/wasm',
  '.svg': 'image/svg+xml', '.txt': 'text/plain',
};

// Limits, in milliseconds, for the tests' waits: ceilings that only a hang
// reaches, never a time a test waits for its own sake. Every wait is for a
// state (a line, a status, an element), looked at again and again. On a busy
// machine each step takes 3 to 10 times as long as on a quiet one.
// QUICK: what comes at once (a line, a status, a page loaded, a click answered).
export const QUICK = 60_000;
// Long work: a line of a million characters typed through the page, the browser's start.
export const LONG = 600_000;
// How often a wait looks again.
const LOOK_AGAIN = 25;

// The line typed into a program whose folder has no input.txt.
export const DEFAULT_INPUT = ['hello there'];

// Every program the tests run, as the build lists it: { name, title, layer,
// folder, address (the page it is on: '/' the site, '/test-programs/' the
// test site), shipped }, and from its folder: `input`, the lines the tests
// type, each at a wait of the program (input.txt, else one line);
// `written`, its expected-output.txt: with input.txt (`whole`) all the
// program writes, else what it writes before its wait; `output`, the same as
// lines; `status`, the status it ends with after its input
// (expected-status.txt, else 0).
const fileOf = (program, name) => {
  const file = join(program.folder, name);
  return existsSync(file) ? readFileSync(file, 'utf8') : null;
};
const linesOf = (text) => text.replace(/\n$/, '').split('\n');
export const PROGRAMS = JSON.parse(readFileSync(process.env.PROGRAMS, 'utf8')).map((program) => {
  const written = fileOf(program, 'expected-output.txt');
  const input = fileOf(program, 'input.txt');
  const status = fileOf(program, 'expected-status.txt');
  return {
    ...program,
    written,
    output: linesOf(written),
    whole: input !== null,
    input: input === null ? DEFAULT_INPUT : linesOf(input),
    status: status === null ? 0 : Number(status.trim()),
    shipped: program.address === '/',
  };
});
// The programs on the shipped site, in the order of its page.
export const SHIPPED = PROGRAMS.filter((program) => program.shipped);
// One program by its name, for what only it has.
export function programNamed(name) {
  const found = PROGRAMS.find((program) => program.name === name);
  assert.ok(found, `no program ${name} in the list`);
  return found;
}

// What the tests know of each run-time layer's page side: the name of the
// terminal the program reads from, the module option its back end reads
// through (readLine), the bytes Enter hands over, whether Ctrl+D on an
// empty line ends the input, what the status says it waits for. `opensConsole`: the program opens its console
// itself, a window of its own that closes at its end, rather than the page
// before the run.
export const LAYERS = {
  rtl: {
    input: (title) => `${title}'s terminal`, host: 'terminal', lineEnd: '\n', endOfInput: true, opensConsole: false,
    waitingFor: 'a line: type it in its terminal, then press Enter',
  },
  modrtl: {
    input: (title) => `${title}'s console`, host: 'consoleHost', lineEnd: '\r\n', endOfInput: false, opensConsole: true,
    waitingFor: 'Enter: type in its console, then press Enter',
  },
};
// std's page side is rtl's terminal (std/src/web/std-host.js).
LAYERS.std = LAYERS.rtl;
export const layerOf = (program) => {
  const layer = LAYERS[program.layer];
  assert.ok(layer, `the tests know nothing of ${program.name}'s layer ${program.layer} (LAYERS in browser.mjs)`);
  return layer;
};

// Put into every page before its scripts run: each run-time layer's page
// side (window.layerHosts), once its script sets it, makes hosts whose runs
// note in window.watched[NAME] what each run writes to its terminal or
// console (`written`, decoded), how often it has asked for input (`asked`)
// and whether it waits for it now (`pending`). The hosts' hooks are what
// every run of a program is handed, whatever wraps its module factories.
function watchPrograms(hostKeys) {
  window.watched = {};
  const watching = new WeakSet();
  const watchedHost = (makeHost) => {
    if (typeof makeHost !== 'function' || watching.has(makeHost)) return makeHost;
    const made = (options) => {
      const host = makeHost(options);
      const { hooks } = host;
      host.hooks = () => {
        const given = hooks.call(host);
        const key = hostKeys.find((each) => given[each]);
        if (!key) return given;
        const original = given[key];
        const run = { written: '', asked: 0, pending: false };
        window.watched[options.program] = run;
        const decoder = new TextDecoder();
        return {
          ...given,
          [key]: {
            ...original,
            write(bytes) {
              run.written += decoder.decode(bytes, { stream: true });
              return original.write(bytes);
            },
            readLine(size) {
              run.asked += 1;
              run.pending = true;
              const line = original.readLine(size);
              Promise.resolve(line).catch(() => {}).finally(() => { run.pending = false; });
              return line;
            },
          },
        };
      };
      return host;
    };
    watching.add(made);
    return made;
  };
  const hosts = {};
  window.layerHosts = new Proxy(hosts, {
    set(target, layer, makeHost) {
      target[layer] = watchedHost(makeHost);
      return true;
    },
  });
}

// Headers sent with every file under /NAME/..., which serves the site as it
// is, as a host with a policy of its own would (NAME: those headers).
export const HOSTS_WITH_HEADERS = {};

// A plain static server on 127.0.0.1: /VARIANT/... serves the site with that
// variant's files in place of the site's own; nothing special in the headers
// but under HOSTS_WITH_HEADERS.
function serve() {
  const server = createServer((request, response) => {
    let path = normalize(decodeURIComponent(new URL(request.url, 'http://x').pathname)).replace(/^\/+/, '');
    let folders = [SITE];
    let headers = {};
    const [first, ...rest] = path.split('/');
    if (rest.length > 0 && HOSTS_WITH_HEADERS[first]) {
      headers = HOSTS_WITH_HEADERS[first];
      path = rest.join('/');
    } else if (rest.length > 0 && existsSync(join(VARIANTS, first))) {
      folders = [join(VARIANTS, first), SITE];
      path = rest.join('/');
    }
    if (path === '') path = 'index.html';
    for (const folder of folders) {
      const file = join(folder, path);
      if (!path.includes('..') && existsSync(file)) {
        response.writeHead(200, { 'Content-Type': TYPES[extname(file)] || 'application/octet-stream', ...headers });
        response.end(readFileSync(file));
        return;
      }
    }
    response.writeHead(404).end();
  });
  return new Promise((done) => server.listen(0, '127.0.0.1', () => done(server)));
}

let server;
let browser;
let profile;
export let origin;

// One server and one browser for the test file, started before its first test.
before(async () => {
  server = await serve();
  origin = `http://127.0.0.1:${server.address().port}`;
  profile = mkdtempSync(join(tmpdir(), 'page-test-profile-'));
  mkdirSync(SCREENSHOTS, { recursive: true });
  // The browser's own limits (its start, each call into it) are ceilings too.
  browser = await puppeteer.launch({
    executablePath: CHROMIUM,
    headless: true,
    timeout: LONG,
    protocolTimeout: LONG,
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

export const screenshot = (page, name, options = {}) =>
  page.screenshot({ path: join(SCREENSHOTS, name), ...options });

// A fresh page on the site (or a variant of it), from the server by its path,
// or as a file by its file:// address; every request and every console
// message it makes recorded. Its home is the site's folder: the server's
// root, or the folder the file is in.
// With `hold`, the request for that file waits until release() is called,
// as on a slow network, and the page is taken as open once its own code has
// enabled the buttons; with `fail`, the request for that file fails.
// `prepare(page)` runs before the page is loaded. `alsoFrom`: addresses
// (their starts) the page may load from besides its home, as a page that
// frames another site's.
export async function openPage(address = '/',
  { hold, fail, viewport = { width: 1400, height: 1000 }, prepare = async () => {}, alsoFrom = [] } = {}) {
  const url = address.startsWith('file:') ? address : origin + address;
  const home = address.startsWith('file:') ? new URL('.', url).href : origin + '/';
  // A data: address (a program's module inside its script) is read from the
  // page itself: it leaves nothing, and is recorded by its start alone.
  const atHome = (requested) => requested.startsWith(home) || requested.startsWith('data:') ||
    alsoFrom.some((start) => requested.startsWith(start));
  const shown = (requested) => (requested.startsWith('data:') ? `${requested.slice(0, 40)}…` : requested);
  const failing = (requested) => fail && requested.endsWith('/' + fail);
  const page = await browser.newPage();
  // puppeteer's waits (a selector, a function, a load) take these limits, not its own 30 s.
  page.setDefaultTimeout(QUICK);
  page.setDefaultNavigationTimeout(QUICK);
  await page.setViewport(viewport);
  await page.evaluateOnNewDocument(watchPrograms, [...new Set(Object.values(LAYERS).map(({ host }) => host))]);
  await prepare(page);
  let held = null;
  const record = { home, requests: [], errors: [], release: () => held?.continue() };
  // Every request is seen before it goes out; only the site's own go on.
  await page.setRequestInterception(true);
  page.on('request', (request) => {
    const requested = request.url();
    record.requests.push(shown(requested));
    if (hold && requested.endsWith('/' + hold)) held = request;
    else if (failing(requested)) request.abort('connectionfailed');
    else if (atHome(requested)) request.continue();
    else request.abort('blockedbyclient');
  });
  page.on('console', (message) => { if (message.type() === 'error') record.errors.push(message.text()); });
  page.on('pageerror', (error) => record.errors.push(String(error)));
  page.on('requestfailed', (request) => {
    if (atHome(request.url()) && !failing(request.url())) {
      record.errors.push(`failed: ${shown(request.url())} (${request.failure()?.errorText})`);
    }
  });
  page.on('response', (response) => {
    if (response.status() >= 400) record.errors.push(`${response.status()}: ${response.url()}`);
  });
  if (hold) {
    // The load event waits for the held file: the page is open when its buttons work.
    page.goto(url, { waitUntil: 'load', timeout: 0 }).catch(() => {});
    await page.waitForSelector('section[data-program] .controls button:enabled');
  } else {
    await page.goto(url, { waitUntil: 'load' });
  }
  return { page, record };
}

// Every request went to the site itself, and the console stayed clean.
export function assertStayedHome(record) {
  const away = record.requests.filter((url) => !url.startsWith(record.home) && !url.startsWith('data:'));
  assert.deepEqual(away, [], 'requests that left the site');
  assert.deepEqual(record.errors, [], 'errors in the page\'s console');
}

// The bytes of the WebAssembly module a program's script carries inside it.
export function moduleOf(script) {
  const found = readFileSync(script, 'latin1').match(/"data:application\/octet-stream;base64,([A-Za-z0-9+/=]+)"/);
  assert.ok(found, `no module inside ${script}`);
  return Buffer.from(found[1], 'base64');
}

// The text of a program's terminal (or console window), line by line, from
// xterm.js's buffer as the page reads it (terminalText in web/terminal.js):
// on the screen or not, a prompt's blank kept. Fails where the program has
// no terminal open.
export async function terminalLines(page, program) {
  const lines = await page.evaluate((program) => {
    const places = [...document.querySelectorAll(`[data-program="${program}"]`)];
    return (async () => {
      for (const place of places) {
        const text = await window.pageCode?.terminalText(place);
        if (text) return text;
      }
      return null;
    })();
  }, program);
  assert.ok(lines, `${program} has no terminal on the page`);
  return lines;
}

// fetch() again and again until done(result); that result. Past the limit it
// fails, naming what it waited for and the last result as seen(result) tells it.
export async function waitFor(what, fetch, done, limit = QUICK, seen = JSON.stringify) {
  const deadline = Date.now() + limit;
  for (;;) {
    const result = await fetch();
    if (done(result)) return result;
    if (Date.now() >= deadline) {
      assert.fail(`waited ${limit / 1000} s for ${what}; last seen: ${seen(result)}`);
    }
    await new Promise((wake) => setTimeout(wake, LOOK_AGAIN));
  }
}

// Waits until the terminal shows exactly these lines; fails with what it shows.
export async function waitForLines(page, program, expected, limit = QUICK) {
  await waitFor(`${program}'s terminal to show ${JSON.stringify(expected)}`,
    () => terminalLines(page, program).catch(() => null),
    (lines) => JSON.stringify(lines) === JSON.stringify(expected), limit);
}

// The program's module, fetched now (as its first Run would fetch it) and run,
// so that its factory is there to be wrapped before the program starts.
export async function loadModule(page, program) {
  await page.evaluate((address) => window.pageCode.ProgramControls.load(address), `${program}.js`);
}

// Wraps the program's module factory so that every read the program makes of
// its terminal or console is noted in window.reads: how much it asked for, how
// much it got and the start of what it got. From the next run on.
export async function recordReads(page, program) {
  const { title } = programNamed(program);
  await loadModule(page, program);
  return page.evaluate((factory, host) => {
    window.reads = [];
    const create = window[factory];
    window[factory] = (module) => create({
      ...module,
      [host]: {
        ...module[host],
        readLine: async (size) => {
          const line = await module[host].readLine(size);
          window.reads.push({ asked: size, got: line.length, text: new TextDecoder().decode(line.slice(0, 40)) });
          return line;
        },
      },
    });
  }, `create${title}`, layerOf(programNamed(program)).host);
}

export const statusOf = (page, program) => page.$eval(`#${program}-status`, (element) => element.textContent);

export async function waitForStatus(page, program, expected, limit = QUICK) {
  await waitFor(`${program}'s status to read "${expected}"`, () => statusOf(page, program),
    (status) => status === expected, limit);
}

// The program given by its name or as an entry of PROGRAMS.
const entryOf = (program) => (typeof program === 'string' ? programNamed(program) : program);

// What the program's run has written and asked for so far, as the page's
// watch notes it (watchPrograms); null before its first run.
const watchedRun = (page, name) => page.evaluate((name) => window.watched[name] ?? null, name);

// How far apart the terminals' tab stops are (xterm.js's default).
const TAB_STOPS = 8;

// A line as a terminal lays it out: a tab moves on to the next tab stop,
// its cells blank; past the last character written they hold nothing,
// except on the cursor's row (`last`), which is read up to the cursor.
function laidOut(line, last) {
  let text = '';
  let written = 0;
  for (const character of line) {
    if (character === '\t') {
      text += ' '.repeat(TAB_STOPS - (text.length % TAB_STOPS));
    } else {
      text += character;
      written = text.length;
    }
  }
  return last ? text : text.slice(0, written);
}

// A terminal's text as lines, the way terminalLines reads them.
const asLines = (text) => {
  const lines = text.replace(/\r\n/g, '\n').split('\n');
  const laid = lines.map((line, index) => laidOut(line, index === lines.length - 1));
  while (laid.length > 0 && laid[laid.length - 1] === '') laid.pop();
  return laid;
};

// What the terminal shows: what the program wrote, each line typed echoed
// where it was typed (`typed`: { at, line }, `at` how much was written then),
// and the line being typed now.
export function transcript(written, typed = [], typing = '') {
  let text = '';
  let from = 0;
  for (const { at, line } of typed) {
    text += `${written.slice(from, at)}${line}\n`;
    from = at;
  }
  return asLines(text + written.slice(from) + typing);
}

// Waits until the program's run waits for its input, having asked for it
// more than `asked` times; checks what it wrote so far against its
// expected-output.txt (its beginning; all of it at the first wait of a
// program without input.txt) and that its terminal shows that, a prompt's
// blank included, with the lines `typed` before. Gives the run as watched
// and the lines shown.
// With `loose`, a run whose output may differ (a variant's), only the wait.
export async function waitForItsWait(page, program, { asked = 0, typed = [], loose = false } = {}) {
  const { name, title, written, whole } = entryOf(program);
  const run = await waitFor(`${name} to wait for its input`, async () => ({
    ...(await watchedRun(page, name)), status: await statusOf(page, name),
  }), (seen) => (seen.pending && seen.asked > asked) || seen.status.startsWith(`${title} ended`) ||
    seen.status.startsWith(`${title} could not run`), undefined,
  (seen) => `${JSON.stringify(seen.written)} written, ${seen.asked} reads, the status "${seen.status}"`);
  assert.ok(run.pending, `${name} ended before it waited for input (${run.status}), having written ` +
    `${JSON.stringify(run.written)}`);
  if (loose) return { run, lines: await terminalLines(page, name) };
  if (whole) {
    assert.ok(written.replace(/\r\n/g, '\n').startsWith(run.written.replace(/\r\n/g, '\n')),
      `${name} wrote ${JSON.stringify(run.written)} before it waited: not how its expected-output.txt begins`);
  } else if (typed.length === 0) {
    assert.deepEqual(asLines(run.written), asLines(written),
      `what ${name} wrote before its wait, against its expected-output.txt`);
  }
  const lines = transcript(run.written, typed);
  await waitForLines(page, name, lines);
  return { run, lines };
}

// Starts the program with its Run button (a click in the page with
// `inPage`, as on a phone whose window a wide page widens) and waits for its
// first wait for input: the lines its terminal shows then.
export async function startRun(page, program, { inPage = false } = {}) {
  const { name } = entryOf(program);
  if (inPage) await page.$eval(`#run-${name}`, (button) => button.click());
  else await page.click(`#run-${name}`);
  return (await waitForItsWait(page, program)).lines;
}

// Types the program's input (input.txt, else one line), each line at the
// program's wait for it, and waits for its end: the status it ends with
// (expected-status.txt, else 0), with input.txt all it wrote as
// expected-output.txt says, and its terminal showing what it wrote with each
// line typed where it was typed
// (a console window of the program's own is gone by then). `typed`: lines
// typed already ({ at, line }); `edit`: the first line typed with a slip
// taken back with Backspace; `loose`: the input and the status alone, for a
// run whose output may differ. The lines typed, where.
export async function giveInput(page, program, { typed = [], edit = false, loose = false } = {}) {
  const entry = entryOf(program);
  const { name, title, input, status, written } = entry;
  typed = [...typed];
  let asked = 0;
  for (const line of input.slice(typed.length)) {
    const { run } = await waitForItsWait(page, entry, { asked, typed, loose });
    asked = run.asked;
    if (edit && typed.length === 0 && line.length > 0) {
      await page.keyboard.type(`${line.slice(0, -1)}#`);
      await page.keyboard.press('Backspace');
      await page.keyboard.type(line.slice(-1));
    } else {
      await page.keyboard.type(line);
    }
    if (!loose) await waitForLines(page, name, transcript(run.written, typed, line));
    typed.push({ at: run.written.length, line });
    await page.keyboard.press('Enter');
  }
  // Its end, whatever the status, then the status it should have.
  const ended = await waitFor(`${name} to end`, () => statusOf(page, name),
    (seen) => seen.startsWith(`${title} ended`) || seen.startsWith(`${title} could not run`));
  assert.equal(ended, `${title} ended with status ${status}`, `${name}'s status after its input`);
  if (loose) return typed;
  const run = await watchedRun(page, name);
  if (entry.whole) {
    assert.equal(run.written.replace(/\r\n/g, '\n'), written.replace(/\r\n/g, '\n'),
      `all ${name} wrote, against its expected-output.txt`);
  }
  if (!layerOf(entry).opensConsole) await waitForLines(page, name, transcript(run.written, typed));
  return typed;
}

// A whole run: Run, the program's input given at its waits, its end.
export async function runWithItsInput(page, program, options = {}) {
  await startRun(page, program, options);
  return giveInput(page, program, options);
}

// Run from wherever the program is (not started, or at a stop): it writes
// its lines (waited for when `lines` are given) and waits in its terminal or
// console; Enter ends the wait (a program with input.txt is given that at
// its waits), and it ends with its status.
export async function runToItsEnd(page, program, lines) {
  const entry = entryOf(program);
  const { name, title } = entry;
  await page.click(`#run-${name}`);
  if (lines) await waitForLines(page, name, lines);
  if (entry.whole) {
    await giveInput(page, entry, { loose: true });
    return;
  }
  if (!lines) await page.waitForSelector(`[data-program="${name}"] textarea`);
  await page.keyboard.press('Enter');
  await waitForStatus(page, name, `${title} ended with status ${entry.status}`);
}

// What axe-core finds on the page against WCAG 2.2 AA and its best practices:
// each violation with the elements it is on.
export async function axeViolations(page) {
  await page.addScriptTag({ path: join(resolve(NODE_MODULES), 'axe-core', 'axe.min.js') });
  return page.evaluate(async () => {
    const results = await window.axe.run(document, {
      runOnly: ['wcag2a', 'wcag2aa', 'wcag21a', 'wcag21aa', 'wcag22aa', 'best-practice'],
    });
    return results.violations.map((violation) =>
      `${violation.id}: ${violation.help} (${violation.nodes.map((node) => node.target.join(' ')).join(', ')})`);
  });
}

// A click on line `line` of the program's first source file, as a reader
// makes it: where the program has several files and another is shown (it is
// stopped there), the first is chosen in the list of files first.
export async function clickLine(page, program, line) {
  if (await page.$(`#${program}-source-file`)) await page.select(`#${program}-source-file`, '0');
  await page.click(`#${program}-line-${line}`);
}
