// The page in forced colours (a high-contrast theme), where the browser
// replaces the page's colours with the system's and drops its shadows: the
// line the program is stopped at keeps a mark of its own, and the buttons
// that have nothing to go to still look so. Chromium's emulation of the
// media feature, through the DevTools protocol, forces the colours as the
// system would.
import { describe, test } from 'node:test';
import assert from 'node:assert/strict';
import { SHIPPED, assertStayedHome, openPage, runToItsEnd } from './browser.mjs';
import { step } from './stops.mjs';

const forced = async (page) => {
  const session = await page.createCDPSession();
  await session.send('Emulation.setEmulatedMedia', { features: [{ name: 'forced-colors', value: 'active' }] });
};

describe('Forced colours', () => {
  for (const { name: program } of SHIPPED) test(`${program}: the marked line stands out from the others; buttons with nothing to go to look unavailable`, async () => {
    const { page, record } = await openPage('/', { prepare: forced });
    assert.equal(await page.evaluate(() => window.matchMedia('(forced-colors: active)').matches), true);
    await step(page, program);
    const { line } = await step(page, program);
    const look = await page.evaluate((program, line) => {
      // A background as the eye meets it: a transparent one shows what holds the element.
      const seen = (element) => {
        for (let at = element; at; at = at.parentElement) {
          const colour = getComputedStyle(at).backgroundColor;
          if (!/^rgba\(.*, 0\)$|^transparent$/.test(colour)) return colour;
        }
        return 'rgb(255, 255, 255)';
      };
      const style = (element) => {
        const { color, outlineStyle, outlineWidth, outlineColor } = getComputedStyle(element);
        return { backgroundColor: seen(element), color, outlineStyle, outlineWidth: parseFloat(outlineWidth), outlineColor };
      };
      const buttons = [...document.querySelectorAll(`section:has(#${program}-heading) .stop-navigation button`)];
      return {
        marked: style(document.getElementById(`${program}-line-${line}`)),
        other: style(document.getElementById(`${program}-line-${line + 1}`)),
        usable: buttons.filter((button) => button.getAttribute('aria-disabled') === 'false').map((button) => style(button).color),
        unusable: buttons.filter((button) => button.getAttribute('aria-disabled') === 'true').map((button) => style(button).color),
      };
    }, program, line);
    const { marked, other } = look;
    assert.notEqual(marked.backgroundColor, other.backgroundColor, `line ${line}'s background as any other's`);
    assert.notEqual(marked.color, marked.backgroundColor, 'its text in its background\'s colour');
    assert.ok(marked.outlineStyle !== 'none' && marked.outlineWidth >= 1 && marked.outlineColor !== marked.backgroundColor,
      `no outline of its own: ${JSON.stringify(marked)}`);
    assert.equal(other.outlineStyle, 'none', 'the line after it outlined too');
    assert.ok(look.usable.length > 0 && look.unusable.length > 0, JSON.stringify(look));
    for (const colour of look.unusable) assert.ok(!look.usable.includes(colour), `an unusable button as a usable one: ${colour}`);
    await runToItsEnd(page, program);
    assertStayedHome(record);
    await page.close();
  });
});
