// Everything on the page outside the terminals reads at 12 CSS px or more, on
// a phone and on a desktop: the page's own text, and the text of the memory
// pictures as the page scales them. The page never scrolls sideways.
import { after, before, describe, test } from 'node:test';
import assert from 'node:assert/strict';
import { SHIPPED, assertStayedHome, openPage, screenshot, startRun } from './browser.mjs';

const SMALLEST = 12;
const VIEWPORTS = [
  { width: 375, height: 800, isMobile: true, hasTouch: true },
  { width: 1280, height: 900 },
];

// Every visible text outside the terminals whose font is smaller than SMALLEST,
// as "element: size px (its text)".
const smallTexts = (smallest) => {
  const walker = document.createTreeWalker(document.body, NodeFilter.SHOW_TEXT);
  const found = [];
  for (let node = walker.nextNode(); node; node = walker.nextNode()) {
    const element = node.parentElement;
    if (node.textContent.trim() === '' || element.closest('.xterm, script, style')) continue;
    const style = getComputedStyle(element);
    if (element.getClientRects().length === 0 || style.visibility !== 'visible') continue;
    const size = parseFloat(style.fontSize);
    if (size < smallest) {
      const name = element.tagName.toLowerCase() + (element.id ? `#${element.id}` : '') +
        [...element.classList].map((name) => `.${name}`).join('');
      found.push(`${name}: ${size} px (${node.textContent.trim().slice(0, 40)})`);
    }
  }
  return found;
};

// The smallest text of the SVG document open in this page, in the units of its
// viewBox (each text's font size times the scale of the groups around it).
const smallestSvgText = () => {
  const root = document.documentElement;
  const rootScale = root.getScreenCTM().a;
  const sizes = [...root.querySelectorAll('text, tspan')].filter((text) => text.textContent.trim() !== '')
    .map((text) => {
      const ctm = text.getScreenCTM();
      return parseFloat(getComputedStyle(text).fontSize) * Math.hypot(ctm.a, ctm.b) / rootScale;
    });
  return { smallest: Math.min(...sizes), viewBoxWidth: root.viewBox.baseVal.width };
};

// The page's width, the window's, and the outermost elements that reach past
// `width` where no element around them scrolls or clips them.
const reachingBeyond = (width) => {
  const clipped = (element) => {
    for (let around = element.parentElement; around !== document.body; around = around.parentElement) {
      if (getComputedStyle(around).overflowX !== 'visible') return true;
    }
    return false;
  };
  const beyond = [...document.body.querySelectorAll('*')]
    .filter((element) => element.getBoundingClientRect().right > width && !clipped(element));
  return {
    page: document.documentElement.scrollWidth,
    window: window.innerWidth,
    beyond: beyond.filter((element) => !beyond.includes(element.parentElement))
      .map((element) => element.tagName.toLowerCase() + [...element.classList].map((name) => `.${name}`).join('')),
  };
};

for (const viewport of VIEWPORTS) {
  describe(`at ${viewport.width} px wide`, () => {
    let page;
    let record;
    // Every program running: the status lines and the console windows are on the page.
    // The buttons are clicked in the page: on a phone, a page wider than the screen
    // widens the window, and clicks by position miss.
    before(async () => {
      ({ page, record } = await openPage('/', { viewport }));
      for (const program of SHIPPED) await startRun(page, program, { inPage: true });
      await screenshot(page, `readable-${viewport.width}.png`, { fullPage: true });
    });
    after(async () => {
      if (!page) return;
      assertStayedHome(record);
      await page.close();
    });

    test(`every text outside the terminals is ${SMALLEST} px or more`, async () => {
      const small = await page.evaluate(smallTexts, SMALLEST);
      assert.deepEqual(small, [], `texts under ${SMALLEST} px:\n${small.join('\n')}`);
    });

    test(`the pictures' texts are ${SMALLEST} px or more as the page scales them`, async () => {
      const pictures = await page.$$eval('img', (images) => images.filter((image) => /\.svg$/.test(image.src))
        .map((image) => ({ source: image.src, width: image.getBoundingClientRect().width })));
      assert.notDeepEqual(pictures, [], 'pictures on the page');
      const small = [];
      for (const picture of pictures) {
        const drawing = await page.browser().newPage();
        await drawing.goto(picture.source);
        const { smallest, viewBoxWidth } = await drawing.evaluate(smallestSvgText);
        await drawing.close();
        const shown = smallest * picture.width / viewBoxWidth;
        if (!(shown >= SMALLEST)) {
          small.push(`${picture.source.replace(/.*\//, '')}: its smallest text, ${Number(smallest.toFixed(2))} ` +
            `of its ${viewBoxWidth} units, is ${shown.toFixed(1)} px at the ${picture.width} px it is shown at`);
        }
      }
      assert.deepEqual(small, [], small.join('\n'));
    });

    test('the page does not scroll sideways', async () => {
      const widths = await page.evaluate(reachingBeyond, viewport.width);
      // A phone's window grows to the page's width: the screen's is the measure.
      assert.ok(widths.page <= Math.min(widths.window, viewport.width), `the page is ${widths.page} px wide ` +
        `on a ${viewport.width} px screen; reaching beyond it: ${widths.beyond.join(', ')}`);
    });
  });
}
