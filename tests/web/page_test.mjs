// The page as a learner meets it, in headless Chromium: both programs run in
// their terminals, read back as the text of the terminals' rows.
import { describe, test } from 'node:test';
import assert from 'node:assert/strict';
import { join } from 'node:path';
import {
  KESTRUNE, MORAVANE, VARIANTS, assertStayedHome, moduleOf, openPage, screenshot, statusOf, terminalLines,
  waitForLines, waitForStatus,
} from './browser.mjs';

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
      await screenshot(page, 'kestrune-waiting.png');
      await page.keyboard.press('Enter');
      await waitForStatus(page, 'kestrune', 'Kestrune ended with status 0');
      await waitForLines(page, 'kestrune', [...KESTRUNE, 'hello there']);

      await page.click('#run-kestrune');
      await waitForLines(page, 'kestrune', KESTRUNE);
      await page.keyboard.press('Enter');
      await waitForStatus(page, 'kestrune', 'Kestrune ended with status 0');
      await screenshot(page, 'kestrune-ended.png');
      assertStayedHome(record);
      await page.close();
    });

  test('keeps what was typed before it read: echoed at once, read when it waits', async () => {
    // The program's code is held back, so the keys certainly come before its read.
    const { page, record } = await openPage('/', { holdModules: true });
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
    const wasm = moduleOf(join(VARIANTS, 'exhausted-heap', 'kestrune.js'));
    const offset = parseInt(lines[2].match(/at ([0-9A-F]{8})/)[1], 16);
    const call = callAt(wasm, offset);
    assert.deepEqual({ caller: call.caller, callee: call.callee },
      { caller: '__original_main', callee: 'rtl::AllocZeroed(unsigned long)' }, `the call at ${offset.toString(16)}`);
    await screenshot(page, 'kestrune-out-of-memory.png');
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
      await screenshot(page, 'moravane-waiting.png');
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
    await screenshot(page, 'moravane-missing-function.png');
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
  await screenshot(page, 'page.png', { fullPage: true });
  await page.keyboard.press('Enter');
  await waitForStatus(page, 'moravane', 'Moravane ended with status 0');
  await page.click('[data-program="kestrune"] .terminal');
  await page.keyboard.press('Enter');
  await waitForStatus(page, 'kestrune', 'Kestrune ended with status 0');
  assertStayedHome(record);
  await page.close();
});
