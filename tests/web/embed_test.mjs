// The embed page, embed.html: one program, named by the address as the page
// names a stop or an exercise, in an iframe of a page of another origin
// (127.0.0.1 framing localhost), under the README's strict policy; at 800 ×
// 600 and 375 px wide, the page itself never scrolls, nothing of the other
// programs shows, axe-core finds nothing; the markup "Copy embed code" gives
// works as it is.
import { after, describe, test } from 'node:test';
import assert from 'node:assert/strict';
import { mkdirSync, rmSync, writeFileSync } from 'node:fs';
import { join } from 'node:path';
import {
  HOSTS_WITH_HEADERS, SHIPPED, VARIANTS, axeViolations, openPage, origin, screenshot, waitFor,
} from './browser.mjs';
import { step } from './stops.mjs';

const POLICY = "default-src 'self'; script-src 'self' 'wasm-unsafe-eval'; style-src 'self' 'unsafe-inline'; " +
  "connect-src 'self' data:";
HOSTS_WITH_HEADERS.strict = { 'Content-Security-Policy': POLICY };

// A course's page on this origin, framing the site at another (localhost for 127.0.0.1).
const COURSE = 'embed-course';
const course = join(VARIANTS, COURSE);
after(() => rmSync(course, { recursive: true, force: true }));
const elsewhere = () => origin.replace('127.0.0.1', 'localhost');

async function framed(frame, { width, height, strict = true }) {
  const source = `${elsewhere()}/${strict ? 'strict/' : ''}embed.html${frame}`;
  const markup = frame.startsWith('<') ? frame : `<iframe src="${source}" title="A program stepped" width="${width}" height="${height}"></iframe>`;
  mkdirSync(course, { recursive: true });
  writeFileSync(join(course, 'index.html'), `<!doctype html>\n<html lang="en">\n<head><meta charset="utf-8"><link rel="icon" href="data:,"><title>A course</title></head>\n`
    + `<body><main><h1>A course</h1>\n${markup}\n</main></body>\n</html>\n`);
  const opened = await openPage(`/${COURSE}/`, { alsoFrom: [`${elsewhere()}/`], viewport: { width: 1000, height: 800 } });
  const embedded = await waitFor('the embed\'s frame', async () => opened.page.frames().find((each) => each.url().includes('embed.html')),
    Boolean, undefined, () => opened.page.frames().map((each) => each.url()).join(', '));
  return { ...opened, embedded };
}

// What the embed shows: its programs, its status, whether its page scrolls.
const inFrame = (frame) => frame.evaluate(() => {
  const page = document.scrollingElement;
  const before = page.scrollTop;
  page.scrollTop = 100;
  const scrolled = page.scrollTop !== before;
  page.scrollTop = before;
  return {
    programs: [...document.querySelectorAll('section[data-program]')].map((section) => section.dataset.program),
    status: document.querySelector('.status')?.textContent ?? '',
    scrolls: scrolled || page.scrollHeight > page.clientHeight + 1 || page.scrollWidth > page.clientWidth + 1,
    filling: Boolean(document.querySelector('.exercise-fill:not([hidden]) [data-fill]')),
    title: document.title,
  };
});

const waitInFrame = (frame, what, done) => waitFor(what, () => inFrame(frame), done);

describe('embed.html in a frame of another origin', () => {
  const cases = [
    { frame: '#kestrune-stop-31-fill', width: 800, height: 600, program: 'kestrune', stop: 31, fill: true },
    { frame: '#moravane-stop-12', width: 375, height: 667, program: 'moravane', stop: 12, fill: false },
  ];
  for (const { frame, width, height, program, stop, fill } of cases) {
    test(`embed.html${frame} at ${width} × ${height}: that program alone, at its stop, the page not scrolling, under the strict policy`, async () => {
      const { page, record, embedded } = await framed(frame, { width, height });
      const state = await waitInFrame(embedded, `stop ${stop} shown${fill ? ' and filled in' : ''}`,
        (now) => / stopped at line /.test(now.status) && now.filling === fill);
      assert.deepEqual(state.programs, [program]);
      assert.equal(state.scrolls, false, 'the embed page itself does not scroll');
      assert.match(state.title, new RegExp(`^${SHIPPED.find((each) => each.name === program).title}`));
      assert.equal(await embedded.$eval('#' + program + '-stops', (list) => list.dataset.passed), String(stop));
      // Stepping on inside the frame.
      await embedded.click(`#step-${program}`);
      await waitInFrame(embedded, 'the next stop', (now) => now.status.includes(' stopped at line ') && !now.scrolls);
      await screenshot(page, `embed-${program}-${width}.png`);
      assert.deepEqual(record.errors, [], 'no error and no violation of the policy');
      assert.deepEqual(record.requests.filter((url) => !url.startsWith(origin) && !url.startsWith(elsewhere()) && !url.startsWith('data:')), []);
      await page.close();
    });
  }

  for (const width of [800, 375]) {
    test(`axe-core finds nothing in the embed at ${width} px, a stop shown`, async () => {
      const { page, embedded } = await framed('#kestrune-stop-3', { width, height: 600, strict: false });
      await waitInFrame(embedded, 'stop 3', (now) => / stopped at line /.test(now.status));
      assert.deepEqual(await axeViolations(embedded), []);
      await page.close();
    });
  }

  test('embed.html#kestrune: only Kestrune, not yet run; an address that names no program shows the first', async () => {
    for (const [hash, program] of [['#kestrune', 'kestrune'], ['#nothing', SHIPPED[0].name]]) {
      const { page, embedded } = await framed(hash, { width: 800, height: 600 });
      const state = await waitInFrame(embedded, 'the program ready', (now) => now.status === 'Not run yet.');
      assert.deepEqual([state.programs, state.scrolls], [[program], false]);
      await page.close();
    }
  });

  test('Copy embed code gives an <iframe> with a title, for the stop or the exercise shown, that works as it is', async () => {
    const { page } = await openPage();
    for (let count = 0; count < 4; ++count) await step(page, 'kestrune');
    await page.click('#embed-kestrune');
    let markup = await page.waitForSelector('[data-embed-code]').then((element) => element.evaluate((each) => each.dataset.embedCode));
    assert.equal(markup, `<iframe src="${origin}/embed.html#kestrune-stop-4" title="Kestrune, stop 4, stepped in the browser" `
      + 'width="800" height="600"></iframe>');
    await page.click('#fill-kestrune');
    await page.waitForSelector('#kestrune-fill-in [data-fill]');
    await page.click('#embed-kestrune');
    markup = await waitFor('the exercise\'s markup', () => page.$eval('[data-embed-code]', (element) => element.dataset.embedCode),
      (text) => text.includes('-fill'));
    assert.equal(markup, `<iframe src="${origin}/embed.html#kestrune-stop-4-fill" title="Kestrune, fill in stop 4, stepped in the browser" `
      + 'width="800" height="600"></iframe>');
    await page.close();
    const { page: coursePage, embedded } = await framed(markup.replace(origin, elsewhere()), {});
    await waitInFrame(embedded, 'stop 4 filled in', (now) => now.filling);
    await coursePage.close();
  });
});
