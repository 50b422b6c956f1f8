// The page for everyone: every control by keyboard in order, the terminals'
// lines in the accessibility tree and announced, no WCAG violation that
// axe-core finds, copying a selection, no blinking for those who asked for
// less motion, and a word for those without JavaScript.
import { describe, test } from 'node:test';
import assert from 'node:assert/strict';
import { existsSync } from 'node:fs';
import { join } from 'node:path';
import {
  QUICK, SHIPPED, VARIANTS, assertStayedHome, axeViolations, giveInput, layerOf, openPage, origin, programNamed, runToItsEnd,
  screenshot, startRun, statusOf, waitFor, waitForItsWait, waitForLines, waitForStatus,
} from './browser.mjs';

// What only Kestrune is used for here: its terminal open before the run, its source's lines.
const kestrune = programNamed('kestrune');

// What has the keyboard: a button by its id, a terminal by its name, else by its text.
const focused = (page) => page.evaluate(() => {
  const element = document.activeElement;
  return element?.id || element?.getAttribute('aria-label') || element?.textContent.trim() || element?.tagName.toLowerCase();
});

async function pressWith(page, modifier, key) {
  await page.keyboard.down(modifier);
  await page.keyboard.press(key);
  await page.keyboard.up(modifier);
}

describe('Keyboard', () => {
  test('Tab reaches every control in order and leaves the terminals; the keyboard comes back to Run', async () => {
    const { page, record } = await openPage();
    const files = await page.evaluate(() => Object.fromEntries(Object.entries(window.programSources)
      .map(([name, source]) => [name, 1 + (source.others?.length ?? 0)])));
    // Each program's Run and Step, its terminal if the page opens it before the run, its exercise modes
    // and embed code, its source, and the list of its files where it has several.
    const expected = SHIPPED.flatMap((program) => [`run-${program.name}`, `step-${program.name}`,
      ...(layerOf(program).opensConsole ? [] : [layerOf(program).input(program.title)]),
      `predict-${program.name}`, `fill-${program.name}`, `embed-${program.name}`, `${program.name}-source-lines`,
      ...(files[program.name] > 1 ? [`${program.name}-source-file`] : [])]);
    const order = [];
    for (let step = 0; step < expected.length; ++step) {
      await page.keyboard.press('Tab');
      order.push(await focused(page));
    }
    assert.deepEqual(order, expected);

    // Each program run from the keyboard: its terminal (or its console
    // window, while it is open, as a dialog) gets the keys, Tab and Shift+Tab
    // leave it and come back, and when the run ends the keyboard is back on Run.
    for (const program of SHIPPED) {
      const { name, title } = program;
      const input = layerOf(program).input(title);
      await page.focus(`#run-${name}`);
      await page.keyboard.press('Enter');
      await waitForItsWait(page, program);
      assert.equal(await focused(page), input);
      await page.keyboard.press('Tab');
      assert.equal(await focused(page), `predict-${name}`);
      await pressWith(page, 'Shift', 'Tab');
      assert.equal(await focused(page), input);
      // While it runs, Stop stands between Step and the terminal.
      await pressWith(page, 'Shift', 'Tab');
      assert.equal(await focused(page), `stop-${name}`);
      await pressWith(page, 'Shift', 'Tab');
      assert.equal(await focused(page), `step-${name}`);
      await page.keyboard.press('Tab');
      assert.equal(await focused(page), `stop-${name}`);
      await page.keyboard.press('Tab');
      assert.equal(await focused(page), input);
      // A click on Run while the program runs leaves the keyboard in its terminal.
      await page.click(`#run-${name}`);
      assert.equal(await focused(page), input);
      await giveInput(page, program);
      assert.equal(await focused(page), `run-${name}`);
    }
    assertStayedHome(record);
    await page.close();
  });

  test('from the first Step on, Tab reaches the buttons that look back over the stops, and the link to the stop', async () => {
    const { page, record } = await openPage();
    await page.focus('#step-kestrune');
    await page.keyboard.press('Enter');
    await waitFor('Kestrune to stop', () => statusOf(page, 'kestrune'), (status) => status.startsWith('Kestrune stopped at line'));
    await page.focus('#run-kestrune');
    const order = [await focused(page)];
    while (order.at(-1) !== 'kestrune-source-lines' && order.length < 20) {
      await page.keyboard.press('Tab');
      order.push(await focused(page));
    }
    // Those with no stop to go to yet stay in the order, so that the keyboard is never lost from them.
    // After the terminal, the memory's rows and the stops passed (stops-list.js) before the source.
    assert.deepEqual(order.slice(0, 8), ['run-kestrune', 'step-kestrune', '« First', '‹ Back', 'Forward ›', 'Last »',
      'Link to this stop: Kestrune\'s stop 1', 'Kestrune\'s terminal']);
    assert.equal(order.at(-1), 'kestrune-source-lines');
    await runToItsEnd(page, 'kestrune');
    assertStayedHome(record);
    await page.close();
  });
});

// What has the keyboard, a button by its text when it has no id.
const described = (page) => page.evaluate(() => {
  const element = document.activeElement;
  return element?.id || element?.getAttribute('aria-label') || `${element?.tagName.toLowerCase()} ${element?.textContent}`;
});

describe('Keyboard at the stops', () => {
  test('the stops passed are one Tab stop, the arrow keys among them; Tab into the source comes to the marked line',
    async () => {
      const { page, record } = await openPage();
      const stopped = (passed) => waitFor(`Kestrune to stop after stop ${passed}`,
        () => page.evaluate(() => [Number(document.getElementById('kestrune-stops').dataset.passed),
          document.getElementById('kestrune-status').textContent]),
        ([count, status]) => count > passed && status.includes(' stopped at line '));
      const step = async (times) => {
        for (let index = 0; index < times; ++index) {
          const passed = await page.$eval('#kestrune-stops', (list) => Number(list.dataset.passed));
          await page.focus('#step-kestrune');
          await page.keyboard.press('Enter');
          await stopped(passed);
        }
      };
      const marked = () => page.$eval('#kestrune-source [aria-current="step"]', (line) => line.id);
      const onLine = () => page.$eval('#kestrune-source-lines', (list) => list.getAttribute('aria-activedescendant'));
      // From Step to the source: the buttons that look back, the link to the stop shown, the terminal and the
      // stop shown in the list, however many stops were passed.
      const between = (number, line) => ['button « First', 'button ‹ Back', 'button Forward ›', 'button Last »',
        `a Link to this stop: Kestrune's stop ${number}`, 'Kestrune\'s terminal', 'predict-kestrune', 'fill-kestrune',
        'embed-kestrune', 'button Save picture',
        `button ${number}. Line ${line}`];
      const tabsToSource = async () => {
        await page.focus('#step-kestrune');
        const passed = [];
        for (;;) {
          await page.keyboard.press('Tab');
          const at = await described(page);
          if (at === 'kestrune-source-lines' || passed.length > 40) return passed;
          passed.push(at);
        }
      };
      await page.click('#step-kestrune');
      await stopped(0);
      await step(1);
      assert.deepEqual(await tabsToSource(), between(2, 11));
      assert.equal(await onLine(), await marked(), 'the keyboard on the marked line');
      await step(3);
      assert.deepEqual(await tabsToSource(), between(5, 19));
      assert.equal(await onLine(), await marked());
      // Among the stops by the arrow keys; a stop chosen there is shown.
      await pressWith(page, 'Shift', 'Tab');
      for (const [key, at] of [['ArrowLeft', '4. Line 16'], ['ArrowUp', '3. Line 15'], ['ArrowRight', '4. Line 16'],
        ['Home', '1. Line 10'], ['End', '5. Line 19'], ['ArrowDown', '5. Line 19'], ['ArrowLeft', '4. Line 16']]) {
        await page.keyboard.press(key);
        assert.equal(await described(page), `button ${at}`, `after ${key}`);
      }
      await page.keyboard.press('Enter');
      assert.equal(await marked(), 'kestrune-line-16', 'stop 4 shown');
      // Back into the list by Tab: where the keyboard left it.
      await page.keyboard.press('Tab');
      assert.equal(await onLine(), 'kestrune-line-16');
      await page.keyboard.press('ArrowDown');
      await page.keyboard.press('ArrowDown');
      await pressWith(page, 'Shift', 'Tab');
      assert.equal(await described(page), 'button 4. Line 16');
      // A line picked in the source, then a Step: Tab comes back to the new marked line, not the line picked.
      await step(1);
      assert.deepEqual(await tabsToSource(), between(6, 20));
      assert.deepEqual([await marked(), await onLine()], ['kestrune-line-20', 'kestrune-line-20']);
      await runToItsEnd(page, 'kestrune', kestrune.output);
      assertStayedHome(record);
      await page.close();
    });
});

// The accessibility tree's nodes, flattened, as a screen reader is given them.
function flatten(node, into = []) {
  if (!node) return into;
  into.push(node);
  for (const child of node.children ?? []) flatten(child, into);
  return into;
}

// The names in a flattened tree, as a screen reader reads them.
const namesOf = (nodes) => nodes.map((node) => node.name?.replace(/\u00a0/g, ' ').trim()).filter(Boolean);

describe('Screen readers', () => {
  test('each terminal is named after its program, and its lines are in the tree and announced', async () => {
    const { page, record } = await openPage();
    // New lines go to the terminal's live region, which screen readers read
    // out as they come. xterm.js fills it a moment later (a debouncer) and
    // empties it when the terminal loses the keyboard: each program's lines
    // are read there while its terminal still has the keyboard.
    const announced = (program, lines) => waitFor(`${JSON.stringify(lines)} announced in ${program}'s live region`,
      () => page.$$eval(`[data-program="${program}"] [aria-live]`,
        (regions) => regions.map((region) => region.textContent.replace(/\u00a0/g, ' '))),
      (texts) => lines.every((line) => texts.some((text) => text.includes(line))));
    // Each program's lines up to its wait for input, as a reader hears them (without their blanks at the ends).
    const shown = [];
    for (const program of SHIPPED) {
      const terminal = await startRun(page, program);
      // A prompt on the line the cursor stands on is not yet a line: xterm.js reads a line out, and puts
      // it in the tree, once it is ended.
      const ended = terminal.at(-1) === '' ? terminal : terminal.slice(0, -1);
      const lines = ended.map((line) => line.trim()).filter(Boolean);
      await announced(program.name, lines);
      shown.push(...lines);
    }
    const collapsed = (text) => text.replace(/\s+/g, ' ').trim();
    // The tree follows the terminal a moment later.
    const nodes = await waitFor('every line in the accessibility tree',
      async () => flatten(await page.accessibility.snapshot({ interestingOnly: false })),
      // An accessible name has its runs of blanks made one, as a tab laid out in a row is.
      (found) => shown.every((line) => namesOf(found).map(collapsed).includes(collapsed(line))), QUICK,
      (found) => `the names ${JSON.stringify(namesOf(found))}`);
    const names = nodes.filter((node) => node.role === 'textbox').map((node) => node.name);
    assert.deepEqual(names.sort(), SHIPPED.map((program) => layerOf(program).input(program.title)).sort());
    await giveInput(page, SHIPPED.at(-1));
    assertStayedHome(record);
    await page.close();
  });

  // A long run on a large structure (a learner's binary search tree of 500
  // nodes, run on to the line after the loops that make it): the thousands of
  // stops passed and the rows of the heap, below the screen and so laid out
  // only when they come near it, are every one in the tree, as the page says it.
  test('below the screen, every stop of a long run and every row of a tree of 500 nodes is in the tree', async (context) => {
    if (!existsSync(join(VARIANTS, 'tree-of-500', 'kestrune-stepping.js'))) {
      context.skip('no tree-of-500 build: Kestrune.cpp no longer has the text it changes');
      return;
    }
    const { page, record } = await openPage('/tree-of-500/', { viewport: { width: 1280, height: 900 } });
    const line = await page.evaluate(() => {
      const lines = window.programSources.kestrune.text.split('\n');
      let at = lines.findIndex((text) => /^\s*for \(int step = /.test(text));
      for (let depth = 0; ; at += 1) {
        depth += (lines[at].match(/\{/g) ?? []).length - (lines[at].match(/\}/g) ?? []).length;
        if (depth === 0) break;
      }
      do at += 1; while (!/\S/.test(lines[at].replace(/\/\/.*$/, '')));
      return at + 1;
    });
    await page.click(`#kestrune-line-${line}`);
    await waitFor(`Kestrune to stop at line ${line}`, () => statusOf(page, 'kestrune'),
      (status) => status.startsWith(`Kestrune stopped at line ${line}:`), QUICK * 3);
    const collapsed = (text) => text.replace(/\s+/g, ' ').trim();
    const stops = await page.$eval('#kestrune-stops', (list) => ({
      below: list.getBoundingClientRect().top > window.innerHeight,
      names: [...list.children].map((item) => (item.querySelector('button') ?? item.querySelector('label')).textContent),
    }));
    assert.ok(stops.below, 'the stops passed are below the screen');
    assert.ok(stops.names.length > 1000, `thousands of stops passed, in ${stops.names.length} items`);
    const controls = flatten(await page.accessibility.snapshot({ root: await page.$('#kestrune-stops'), interestingOnly: false }))
      .filter((node) => node.role === 'button' || node.role === 'spinbutton').map((node) => collapsed(node.name));
    assert.deepEqual(controls, stops.names.map(collapsed), 'each stop passed, as the page says it');
    // Each node's row, said in full, whether it is made whole yet or not.
    const heap = await page.evaluateHandle(() => [...document.querySelectorAll('#kestrune-memory h4')]
      .find((heading) => heading.textContent === 'Heap blocks the program holds').nextElementSibling);
    // A row's words as a reader is given them: its text but for what is hidden from readers (an arrow).
    const rows = await heap.evaluate((list) => [...list.children].map((item) => {
      const texts = document.createTreeWalker(item, NodeFilter.SHOW_TEXT);
      let said = '';
      while (texts.nextNode()) if (!texts.currentNode.parentElement.closest('[aria-hidden="true"]')) said += texts.currentNode.data;
      return said;
    }));
    assert.equal(rows.length, 500, 'a row for each node');
    const unbroken = (text) => text.replace(/\s+/g, '');
    const words = flatten(await page.accessibility.snapshot({ root: heap, interestingOnly: false }))
      .filter((node) => node.role === 'StaticText').map((node) => node.name);
    const said = unbroken(words.join(''));
    for (const row of rows) assert.ok(said.includes(unbroken(row)), `${row.slice(0, 60)}… in the tree`);
    // The stop shown marked, and the list's one Tab stop on it: the last item's, then, looked back at, the first's.
    const marks = () => page.$eval('#kestrune-stops', (list) => {
      const controls = [...list.children].map((item) => item.querySelector('button, input'));
      const which = (test) => controls.flatMap((control, index) => (test(control) ? [index] : []));
      return { count: controls.length, current: which((control) => control.hasAttribute('aria-current')),
        tab: which((control) => control.tabIndex === 0) };
    });
    const last = stops.names.length - 1;
    assert.deepEqual(await marks(), { count: stops.names.length, current: [last], tab: [last] }, 'the last stop marked');
    await page.click('.stop-navigation button[data-move="first"]');
    await waitFor('the first stop marked', marks, (now) => now.current[0] === 0);
    assert.deepEqual(await marks(), { count: stops.names.length, current: [0], tab: [0] }, 'the first stop marked, and only it');
    await runToItsEnd(page, 'kestrune');
    assertStayedHome(record);
    await page.close();
  });

  // axe-core's WCAG 2.2 A and AA rules and its best practices, on the page
  // with Kestrune stopped at its third line (its source marked, its memory
  // shown, in the panel and as a picture) and every other program waiting, on a phone
  // and on a desktop, in the light scheme and in the dark one when the system
  // asks for it.
  const phone = { width: 375, height: 800, isMobile: true, hasTouch: true };
  const desktop = { width: 1280, height: 900 };
  for (const { viewport, scheme, background } of [
    { viewport: phone, scheme: 'light', background: 'rgb(255, 255, 255)' },
    { viewport: desktop, scheme: 'light', background: 'rgb(255, 255, 255)' },
    { viewport: phone, scheme: 'dark', background: 'rgb(21, 23, 26)' },
    { viewport: desktop, scheme: 'dark', background: 'rgb(21, 23, 26)' },
  ]) {
    test(`axe-core finds no violation at ${viewport.width} px in the ${scheme} scheme`, async () => {
      const { page, record } = await openPage('/', {
        viewport,
        prepare: (page) => page.emulateMediaFeatures([{ name: 'prefers-color-scheme', value: scheme }]),
      });
      assert.equal(await page.$eval('body', (body) => getComputedStyle(body).backgroundColor), background);
      // Chosen in the source: the line after the store through b.
      const line = await page.evaluate(() => {
        const lines = window.programSources.kestrune.text.split('\n');
        const store = lines.findIndex((text) => /^\s*\*b = 90;/.test(text));
        return store + 1 + lines.slice(store + 1).findIndex((text) => /^\s*[^\s/]/.test(text)) + 1;
      });
      await page.click(`#kestrune-line-${line}`);
      await waitFor(`Kestrune to stop at line ${line}`, () => statusOf(page, 'kestrune'),
        (status) => status.startsWith(`Kestrune stopped at line ${line}:`));
      await page.waitForSelector('#kestrune-memory-picture svg[data-memory-picture]');
      for (const program of SHIPPED.filter(({ name }) => name !== 'kestrune')) await startRun(page, program);
      const violations = await axeViolations(page);
      assert.deepEqual(violations, []);
      await screenshot(page, `stopped-${viewport.width}${scheme === 'dark' ? '-dark' : ''}.png`, { fullPage: true });
      assertStayedHome(record);
      await page.close();
    });
  }
});

describe('Copy', () => {
  test('Ctrl+C copies what is selected in a terminal, and leaves it selected', async () => {
    const { page, record } = await openPage();
    await page.browserContext().overridePermissions(origin, ['clipboard-read', 'clipboard-write']);
    await page.click('#run-kestrune');
    await waitForLines(page, 'kestrune', kestrune.output);
    // The first line, selected with the mouse from its first cell to past its end.
    const row = await page.$eval('[data-program="kestrune"] .xterm-rows > div', (element) => {
      const box = element.getBoundingClientRect();
      return { left: box.left, top: box.top + box.height / 2, right: box.right };
    });
    await page.mouse.move(row.left + 1, row.top);
    await page.mouse.down();
    await page.mouse.move(row.left + 200, row.top, { steps: 5 });
    await page.mouse.up();
    await pressWith(page, 'Control', 'c');
    assert.equal((await page.evaluate(() => navigator.clipboard.readText())).trim(), kestrune.output[0]);
    assert.notEqual(await page.$('[data-program="kestrune"] .xterm-selection div'), null, 'still selected');
    // Without a selection, Ctrl+C is no part of the line.
    await page.keyboard.press('Enter');
    await waitForStatus(page, 'kestrune', 'Kestrune ended with status 0');
    assertStayedHome(record);
    await page.close();
  });
});

describe('Motion and scripts', () => {
  for (const [motion, blinks] of [['reduce', false], ['no-preference', true]]) {
    test(`the cursor ${blinks ? 'blinks' : 'does not blink'} when the reader asks for ${motion} motion`, async () => {
      const { page, record } = await openPage('/', {
        prepare: (page) => page.emulateMediaFeatures([{ name: 'prefers-reduced-motion', value: motion }]),
      });
      await page.click('#run-kestrune');
      await waitForLines(page, 'kestrune', kestrune.output);
      const blinking = await page.$('[data-program="kestrune"] .xterm-cursor-blink');
      assert.equal(blinking !== null, blinks);
      await page.keyboard.press('Enter');
      await waitForStatus(page, 'kestrune', 'Kestrune ended with status 0');
      assertStayedHome(record);
      await page.close();
    });
  }

  test('without JavaScript the page says it needs it, and its buttons say they do nothing', async () => {
    const { page } = await openPage('/', { prepare: (page) => page.setJavaScriptEnabled(false) });
    const notice = await page.$eval('noscript', (element) => element.textContent);
    assert.match(notice, /JavaScript/);
    // Each program's Run, Step, Stop and Go on (the last two hidden until a run needs them), Fill in this
    // stop and Copy embed code, and its checkbox Predict before each Step.
    assert.deepEqual(await page.$$eval('button, input', (controls) => controls.map((control) => control.disabled)),
      Array(SHIPPED.length * 7).fill(true));
    await screenshot(page, 'without-javascript.png', { fullPage: true });
    await page.close();
  });
});
