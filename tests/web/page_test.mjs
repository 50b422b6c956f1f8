// The page as a learner meets it, in headless Chromium: every program run in
// its terminal, read back as the text of the terminals' rows.
import { describe, test } from 'node:test';
import assert from 'node:assert/strict';
import { join } from 'node:path';
import {
  LONG, PROGRAMS, SHIPPED, VARIANTS, assertStayedHome, giveInput, layerOf, loadModule, moduleOf, openPage, programNamed,
  recordReads, runWithItsInput, screenshot, startRun, statusOf, terminalLines, waitFor, waitForLines, waitForStatus,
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

describe('Every program', () => {
  for (const program of PROGRAMS) {
    const { name, title } = program;
    test(`${name}: writes its lines, reads its input at its waits, the first line edited with Backspace, ` +
      'writes all it should and ends with its status; a second run starts clean', async () => {
      const { page, record } = await openPage(program.address);
      await startRun(page, program);
      assert.equal(await statusOf(page, name), `${title} is running…`);
      assert.equal(await page.$eval(`#run-${name}`, (button) => button.disabled), true, 'one run at a time');
      await screenshot(page, `${name}-waiting.png`);
      // The terminal has the keyboard: typing goes straight to it.
      await giveInput(page, program, { edit: true });

      await runWithItsInput(page, program);
      await screenshot(page, `${name}-ended.png`);
      assertStayedHome(record);
      await page.close();
    });
  }
});

describe('Kestrune', () => {
  test('reports running out of memory in its terminal and ends with status 1', async () => {
    const { page, record } = await openPage('/exhausted-heap/');
    await page.click('#run-kestrune');
    await waitForStatus(page, 'kestrune', 'Kestrune ended with status 1');
    const lines = await terminalLines(page, 'kestrune');
    assert.deepEqual(lines.slice(0, 2), programNamed('kestrune').output.slice(0, 2));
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
      assert.equal(await page.$('.console[data-program="moravane"]'), null, 'no console before the run');
      // Notes whether the console window is still there when the program ends:
      // FreeConsole, not the end of the run, must close it.
      await loadModule(page, 'moravane');
      await page.evaluate(() => {
        const create = window.createMoravane;
        window.createMoravane = (module) => create({
          ...module,
          onExit: (status) => {
            window.consoleAtExit = document.querySelector('.console[data-program="moravane"]') !== null;
            module.onExit(status);
          },
        });
      });
      await page.click('#run-moravane');
      await waitForLines(page, 'moravane', programNamed('moravane').output);
      assert.equal(await page.$eval('[data-program="moravane"] .title', (title) => title.textContent), 'Moravane');
      await page.keyboard.type('xy');
      await page.keyboard.press('Backspace');
      await waitForLines(page, 'moravane', [...programNamed('moravane').output, 'x']);
      await screenshot(page, 'moravane-waiting.png');
      await page.keyboard.press('Enter');
      await waitForStatus(page, 'moravane', 'Moravane ended with status 0');
      assert.equal(await page.$('.console[data-program="moravane"]'), null, 'the console window is gone');
      assert.equal(await page.evaluate(() => window.consoleAtExit), false, 'closed before the program ended');

      // A second run: a new window, a clean terminal.
      await page.click('#run-moravane');
      await waitForLines(page, 'moravane', programNamed('moravane').output);
      await page.keyboard.press('Enter');
      await waitForStatus(page, 'moravane', 'Moravane ended with status 0');
      assert.equal(await page.$('.console[data-program="moravane"]'), null);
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

test('the page as a whole: every program side by side', async () => {
  const { page, record } = await openPage();
  for (const program of SHIPPED) await startRun(page, program);
  await screenshot(page, 'page.png', { fullPage: true });
  for (const program of SHIPPED) {
    await page.click(`[data-program="${program.name}"] .terminal`);
    await giveInput(page, program);
  }
  assertStayedHome(record);
  await page.close();
});

// Starts the program and waits for it to wait for its input.
const startAndWait = startRun;

// Waits for the program's end, with the status its own input gives it; with
// other input (`foreign`), a program that has input.txt may end with any.
function waitForEnd(page, program, { foreign = false, limit } = {}) {
  const { name, title, status } = program;
  if (!foreign || !program.whole) {
    return waitForStatus(page, name, `${title} ended with status ${status}`, limit);
  }
  return waitFor(`${name} to end`, () => statusOf(page, name),
    (seen) => new RegExp(`^${title} ended with status \\d+$`).test(seen), limit);
}

// Pastes the text into the program's terminal, as the browser hands a paste over.
function paste(page, program, text) {
  return page.evaluate((program, text) => {
    const data = new DataTransfer();
    data.setData('text/plain', text);
    document.querySelector(`[data-program="${program}"] textarea`)
      .dispatchEvent(new ClipboardEvent('paste', { clipboardData: data, bubbles: true, cancelable: true }));
  }, program, text);
}

async function controlD(page) {
  await page.keyboard.down('Control');
  await page.keyboard.press('d');
  await page.keyboard.up('Control');
}

describe('Typing and pasting', () => {
  // Ctrl+D ends the input of a terminal only on an empty line, as on a
  // terminal; a console has no end of input at all.
  const CONTROL_D = PROGRAMS.flatMap((program) => {
    const { endOfInput, lineEnd } = layerOf(program);
    return [
      { program, before: '', reads: endOfInput ? [] : [`c${lineEnd}`],
        why: endOfInput ? 'on an empty line: the end of input' : 'a console: nothing' },
      { program, before: 'ab', reads: [`abc${lineEnd}`], why: endOfInput ? 'in the middle of a line: nothing' : 'a console: nothing' },
    ];
  });
  for (const { program, before, reads, why } of CONTROL_D) {
    test(`${program.name}: Ctrl+D after "${before}" ends the input ${why}`, async () => {
      const { page, record } = await openPage(program.address);
      await recordReads(page, program.name);
      await startAndWait(page, program);
      await page.keyboard.type(before);
      await controlD(page);
      // Input that did not end goes on: one more character, then Enter; then
      // the end of input, for a program that reads on.
      if (reads.length > 0) {
        await page.keyboard.type('c');
        await page.keyboard.press('Enter');
        if (layerOf(program).endOfInput) await controlD(page);
      }
      await waitForEnd(page, program, { foreign: true });
      const got = await page.evaluate(() => window.reads);
      // A read of an ended input gets nothing; a console's reads get the line.
      assert.deepEqual(got.map((read) => read.text).filter((text) => text !== ''), reads);
      assertStayedHome(record);
      await page.close();
    });
  }

  // Each program that reads a line as a whole (its input is one line).
  for (const program of PROGRAMS.filter((each) => !each.whole)) {
    const { name } = program;
    test(`${name}: a pasted line of 1,000,000 characters reaches the program, never more than a read asks for`,
      async () => {
        const { page, record } = await openPage(program.address);
        await recordReads(page, name);
        await startAndWait(page, program);
        const length = 1000000;
        await paste(page, name, 'pasted '.repeat(length / 7 + 1).slice(0, length));
        await page.keyboard.press('Enter');
        await waitForEnd(page, program, { limit: LONG });
        const reads = await page.evaluate(() => window.reads);
        assert.deepEqual(reads.filter((read) => read.got > read.asked), [], 'reads handed more than they asked for');
        assert.equal(reads.reduce((sum, read) => sum + read.got, 0), length + layerOf(program).lineEnd.length,
          'the whole line');
        assert.equal(reads[0].text, 'pasted '.repeat(6).slice(0, 40));
        assertStayedHome(record);
        await page.close();
      });
  }

  // Backspace takes back a character's whole width: the next one is typed
  // right after the one before it. (The characters are pasted: a terminal
  // for screen readers takes no text that comes without a key or a paste.)
  for (const [typed, shown] of [['漢字', '漢a'], ['ab😀', 'aba'], ['xé', 'xa']]) {
    test(`kestrune: Backspace after "${typed}" takes its last character back`, async () => {
      const { page, record } = await openPage();
      await recordReads(page, 'kestrune');
      await startAndWait(page, programNamed('kestrune'));
      await paste(page, 'kestrune', typed);
      await page.keyboard.press('Backspace');
      await page.keyboard.type('a');
      await waitForLines(page, 'kestrune', [...programNamed('kestrune').output, shown]);
      await page.keyboard.press('Enter');
      await waitForStatus(page, 'kestrune', 'Kestrune ended with status 0');
      assert.deepEqual(await page.evaluate(() => window.reads.map((read) => read.text)), [`${shown}\n`]);
      assertStayedHome(record);
      await page.close();
    });
  }
});

describe('A run from its start to its end', () => {
  for (const entry of PROGRAMS) {
    const { name: program, title: name } = entry;
    test(`${program}: a run that cannot start says so, and the next one runs`, async () => {
      const { page, record } = await openPage(entry.address);
      await loadModule(page, program);
      await page.evaluate((factory) => {
        const create = window[factory];
        window[factory] = (module) => {
          window[factory] = create;
          return Promise.reject(new Error('no memory for its module'));
        };
      }, `create${name}`);
      await page.click(`#run-${program}`);
      await waitForStatus(page, program, `${name} could not run: no memory for its module`);
      assert.equal(await page.$eval(`#run-${program}`, (button) => button.disabled), false);
      await runWithItsInput(page, entry);
      assertStayedHome(record);
      await page.close();
    });
  }

  for (const entry of PROGRAMS) {
    const { name: program, title: name } = entry;
    test(`${program}: a run its page side fails ends and says so, and the next one runs`, async () => {
      const { page, record } = await openPage(entry.address);
      // Every host object the layer's back end writes to throws, once.
      await loadModule(page, program);
      await page.evaluate((factory) => {
        const create = window[factory];
        window[factory] = (module) => {
          window[factory] = create;
          return create(Object.fromEntries(Object.entries(module).map(([key, value]) => [key,
            value && typeof value === 'object' && typeof value.write === 'function'
              ? { ...value, write: () => { throw new Error('the page side failed'); } } : value])));
        };
      }, `create${name}`);
      await page.click(`#run-${program}`);
      await waitForStatus(page, program, `${name} could not run: the page side failed`);
      await runWithItsInput(page, entry);
      // The error goes on to the page's console as the module throws it.
      record.errors = record.errors.filter((error) => !error.includes('the page side failed'));
      assertStayedHome(record);
      await page.close();
    });
  }

  test('moravane: the error message of a run is gone when the next run starts', async () => {
    const { page, record } = await openPage();
    // The first run ends as a run-time error does: the message, then status 1.
    await loadModule(page, 'moravane');
    await page.evaluate(() => {
      const create = window.createMoravane;
      window.createMoravane = (module) => {
        window.createMoravane = create;
        module.alertUser('cannot find GetStdHandle in Kernel32');
        module.onExit(1);
        return Promise.resolve();
      };
    });
    await page.click('#run-moravane');
    await waitForStatus(page, 'moravane', 'Moravane ended with status 1');
    assert.equal(await page.$eval('#moravane-alert', (alert) => alert.hidden), false);
    await startAndWait(page, programNamed('moravane'));
    assert.deepEqual(await page.$eval('#moravane-alert', (alert) => [alert.hidden, alert.textContent]), [true, '']);
    await page.keyboard.press('Enter');
    await waitForStatus(page, 'moravane', 'Moravane ended with status 0');
    assertStayedHome(record);
    await page.close();
  });

  test('moravane: a run that never frees its console leaves no window behind', async () => {
    const { page, record } = await openPage();
    // FreeConsole reaches nothing: the console stays open until the run ends.
    await loadModule(page, 'moravane');
    await page.evaluate(() => {
      const create = window.createMoravane;
      window.createMoravane = (module) => create({ ...module, consoleHost: { ...module.consoleHost, close() {} } });
    });
    await startAndWait(page, programNamed('moravane'));
    await page.keyboard.press('Enter');
    await waitForStatus(page, 'moravane', 'Moravane ended with status 0');
    assert.equal(await page.$('.console[data-program="moravane"]'), null, 'the console window is gone');
    assertStayedHome(record);
    await page.close();
  });
});

describe('On a slow link', () => {
  for (const entry of PROGRAMS) {
    const { name: program, title: name, input } = entry;
    // A terminal of the page's is there before the program: it already takes the keyboard.
    const early = !layerOf(entry).opensConsole;
    test(`${program}: a click before the program has arrived is kept, and says so`, async () => {
      const { page, record } = await openPage(entry.address, { hold: `${program}.js` });
      assert.equal(await statusOf(page, program), 'Not run yet.');
      await page.click(`#run-${program}`);
      assert.equal(await statusOf(page, program), `${name} is loading…`);
      // Fetched at the latest by the click: held until released.
      await waitFor(`the request for ${program}.js`, async () => record.requests, (requests) =>
        requests.some((url) => url.endsWith(`/${program}.js`)));
      // A terminal that already has the keyboard: what is typed now is
      // echoed at once and read when the program waits.
      if (early) {
        await page.keyboard.type(`${input[0]}\n`);
        await waitForLines(page, program, [input[0]]);
      }
      record.release();
      // The line typed early is echoed before all the program writes; it
      // reads it at its first wait.
      await giveInput(page, entry, { typed: early ? [{ at: 0, line: input[0] }] : [] });
      assertStayedHome(record);
      await page.close();
    });

    test(`${program}: code that cannot be loaded is said so`, async () => {
      const { page, record } = await openPage(entry.address, { fail: `${program}.js` });
      // Fetched as its section comes near the screen.
      await page.$eval(`#run-${program}`, (button) => button.scrollIntoView());
      await waitForStatus(page, program, `${name}'s code could not be loaded. Reload the page to try again.`);
      await page.click(`#run-${program}`);
      await waitForStatus(page, program, `${name} could not run: ${name}'s code could not be loaded`);
      record.errors = record.errors.filter((error) => !error.includes('ERR_CONNECTION_FAILED'));
      assertStayedHome(record);
      await page.close();
    });
  }
});
