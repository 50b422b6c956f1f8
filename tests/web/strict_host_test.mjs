// The page on a host with a strict Content-Security-Policy: nothing of the
// page's own is inline, and under the policy the README names every program
// runs and its lines are readable, light on the dark terminal in its
// fixed-width font, with no violation reported.
import { test } from 'node:test';
import assert from 'node:assert/strict';
import { readFileSync } from 'node:fs';
import { join } from 'node:path';
import {
  HOSTS_WITH_HEADERS, SHIPPED, SITE, assertStayedHome, giveInput, openPage, screenshot, startRun,
} from './browser.mjs';

// As the README gives it. Each program's module comes inside its script as a
// data: address, which its run-time fetches; xterm.js styles its terminals
// with <style> elements of its own making.
const POLICY = "default-src 'self'; script-src 'self' 'wasm-unsafe-eval'; style-src 'self' 'unsafe-inline'; " +
  "connect-src 'self' data:";
HOSTS_WITH_HEADERS.strict = { 'Content-Security-Policy': POLICY };

test('the page\'s HTML has no inline script, style or event handler', () => {
  const html = readFileSync(join(SITE, 'index.html'), 'utf8');
  assert.deepEqual(html.match(/<script(?![^>]*\bsrc=)[^>]*>/g), null, 'scripts without a src');
  assert.deepEqual(html.match(/<style\b|\sstyle=|\son[a-z]+=/gi), null, 'inline styles or handlers');
});

// The luminance of a CSS colour (rgb() or rgba()), 0 for black to 1 for white.
function luminance(color) {
  const [r, g, b] = color.match(/[\d.]+/g).slice(0, 3).map((channel) => {
    const value = Number(channel) / 255;
    return value <= 0.03928 ? value / 12.92 : ((value + 0.055) / 1.055) ** 2.4;
  });
  return 0.2126 * r + 0.7152 * g + 0.0722 * b;
}

test(`every program runs readably under "${POLICY}"`, async () => {
  const { page, record } = await openPage('/strict/', {
    prepare: (page) => page.evaluateOnNewDocument(() => {
      window.violations = [];
      document.addEventListener('securitypolicyviolation',
        (event) => window.violations.push(`${event.violatedDirective}: ${event.blockedURI || event.sample}`));
    }),
  });
  for (const program of SHIPPED) await startRun(page, program);
  for (const { name: program } of SHIPPED) {
    const look = await page.$eval(`[data-program="${program}"] .xterm-rows`, (rows) => ({
      text: getComputedStyle(rows.firstElementChild).color,
      font: getComputedStyle(rows).fontFamily,
      background: getComputedStyle(rows.closest('.xterm').querySelector('.xterm-scrollable-element')).backgroundColor,
    }));
    assert.ok(luminance(look.text) > 0.5 && luminance(look.background) < 0.1, `${program}: ${JSON.stringify(look)}`);
    assert.match(look.font, /monospace/, `${program}'s font`);
  }
  await screenshot(page, 'strict-host.png', { fullPage: true });
  await giveInput(page, SHIPPED.at(-1));
  assert.deepEqual(await page.evaluate(() => window.violations), []);
  assertStayedHome(record);
  await page.close();
});
