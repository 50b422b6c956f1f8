// Stepping through each program on the page, as a learner does: Step stops
// the program's stepping build before each line it runs, the line is marked
// in its source, and the memory panel shows every variable with bytes read
// from the program's memory, each pointer with what it points at, and the
// heap blocks it holds. The lines expected are found in the source file
// itself; the bytes and addresses are read by the test from the module's
// memory; a pointer's target is checked against the address it holds.
import { describe, test } from 'node:test';
import assert from 'node:assert/strict';
import { existsSync } from 'node:fs';
import { join } from 'node:path';
import {
  PROGRAMS, QUICK, VARIANTS, assertStayedHome, giveInput, layerOf, openPage, programNamed, runToItsEnd, screenshot, statusOf,
  terminalLines, waitFor, waitForLines, waitForStatus,
} from './browser.mjs';
// Kestrune's lines before its wait, from its folder's expected-output.txt.
const KESTRUNE = programNamed('kestrune').output;
// Moravane's lines before its wait, from its folder's expected-output.txt.
const MORAVANE = programNamed('moravane').output;

// The lines of a function's body in the source that hold code, in order:
// not blank, no comment alone, not only braces or `do {`; a closing brace
// may also be a stop (destructors and a loop's way back run there).
function codeLines(text, heading) {
  const lines = text.split('\n');
  const start = lines.findIndex((line) => heading.test(line));
  const found = { code: [], braces: [] };
  let depth = 0;
  for (let index = start; index < lines.length; ++index) {
    const line = lines[index].replace(/\/\/.*$/, '').trim();
    if (index > start) {
      if (/^[{}]+$/.test(line) || line === 'do {') found.braces.push(index + 1);
      else if (line !== '') found.code.push(index + 1);
    }
    depth += (line.match(/{/g) ?? []).length - (line.match(/}/g) ?? []).length;
    if (index > start && depth === 0) break;
  }
  return found;
}

const lineOf = (text, pattern) => text.split('\n').findIndex((line) => pattern.test(line)) + 1;
// The first line after `line` that holds code.
const codeAfter = (text, line) => line + text.split('\n').slice(line)
  .findIndex((each) => each.replace(/\/\/.*$/, '').trim().replace(/^[{}]+$/, '') !== '') + 1;

// Keeps where the test can read it the memory of each run of the program's
// stepping build, as the module hands it to the page at each line, and the
// lines it has come to in the run (every one a stop unless it ran free).
function keepMemory(page, factory, host = null) {
  return page.evaluate((factory, host) => {
    let created;
    Object.defineProperty(window, factory, {
      configurable: true,
      get: () => created,
      set: (create) => {
        created = (module) => {
          const { line } = module.watch;
          window.linesUnderTest = [];
          module.watch.line = (event) => {
            window.memoryUnderTest = event.memory;
            window.linesUnderTest.push(event.line);
            return line(event);
          };
          // What the program writes, as its layer's host is handed it (the
          // terminal may be off the screen, where it draws nothing).
          window.writtenUnderTest = '';
          const output = host && module[host];
          if (output) {
            const { write } = output;
            module[host] = Object.assign(Object.create(output), {
              write(bytes) {
                window.writtenUnderTest += new TextDecoder().decode(bytes);
                return write.call(output, bytes);
              },
            });
          }
          return create(module);
        };
      },
    });
  }, factory, host);
}

// What the page shows at the stop it is at: the marked line, the status, each
// row of the memory panel with the bytes the test reads at its address, what
// screen readers were told, and the stop marked current in the list.
function atStop(page, program) {
  return page.evaluate((program) => {
    const memory = window.memoryUnderTest;
    const hex = (bytes) => [...bytes].map((byte) => byte.toString(16).toUpperCase().padStart(2, '0')).join(' ');
    const rows = [...document.querySelectorAll(`#${program}-memory li[data-name]`)].map((row) => {
      const address = parseInt(row.dataset.address, 16);
      const size = row.dataset.bytes.split(' ').length;
      return {
        name: row.dataset.name,
        address,
        size: Number(row.dataset.size),
        bytes: row.dataset.bytes,
        read: hex(memory.slice(address, address + size)),
        target: row.dataset.target,
        // Its own text, without the members and elements listed inside it.
        text: [...row.childNodes].filter((node) => node.nodeName !== 'UL').map((node) => node.textContent).join(''),
        // A member or element, listed inside its row.
        inside: row.parentElement.closest('li[data-name]') !== null,
        // The row's own parts, not those of the members and elements listed inside it.
        changed: [...row.querySelectorAll(':scope > .bytes mark')].map((mark) => [...mark.parentElement.children].indexOf(mark) - 1),
        fresh: row.classList.contains('fresh'),
        badge: row.querySelector(':scope > .badge')?.textContent ?? '',
        type: row.querySelector(':scope > .type').textContent,
      };
    });
    const marked = document.querySelector(`#${program}-source [aria-current="step"]`);
    const current = document.querySelector(`#${program}-stops [aria-current="true"]`);
    return {
      line: marked ? Number(marked.dataset.line) : 0,
      status: document.getElementById(`${program}-status`).textContent,
      aimed: [...document.querySelectorAll(`#${program}-source li.aimed`)].map((line) => Number(line.dataset.line)),
      headings: [document.getElementById(`${program}-memory-heading`)?.textContent,
        document.getElementById(`${program}-stops-heading`).textContent],
      announced: document.querySelector(`#${program}-memory [aria-live]`)?.textContent ?? '',
      current: current ? Number(current.value || current.textContent.match(/^\d+/)?.[0]) : 0,
      passed: Number(document.getElementById(`${program}-stops`).dataset.passed ?? 0),
      rows,
    };
  }, program);
}

const row = (stop, name) => stop.rows.find((shown) => shown.name === name);
const heldBy = (shown) => {
  const bytes = shown.bytes.split(' ').map((byte) => parseInt(byte, 16));
  return (bytes[0] | (bytes[1] << 8) | (bytes[2] << 16) | (bytes[3] << 24)) >>> 0;
};

// What every stop must show: the bytes of each row are the program's; a heap
// element's row is at its index times its size into its block; each
// pointer's target is the row its address falls in (null for 0, freed for
// memory given back); bytes marked changed are those that differ from the
// stop before, rows new since then marked and badged new.
function checkStop(stop, before, where) {
  for (const shown of stop.rows) {
    assert.equal(shown.bytes, shown.read, `${where}: ${shown.name}'s bytes`);
    const [, block, index] = shown.name.match(/^(heap\d+)\[(\d+)\]$/) ?? [];
    if (block) {
      assert.equal(shown.address, row(stop, block).address + Number(index) * shown.size,
        `${where}: ${shown.name}'s address, ${shown.size} bytes an element`);
    }
    if (shown.target === undefined) continue;
    const held = heldBy(shown);
    if (held === 0) {
      assert.equal(shown.target, 'null', `${where}: ${shown.name} holds 0`);
    } else if (!['freed', 'unknown'].includes(shown.target)) {
      const target = row(stop, shown.target);
      assert.ok(target, `${where}: ${shown.name} points at a row shown (${shown.target})`);
      assert.ok(held >= target.address && held < target.address + target.size,
        `${where}: ${shown.name} holds ${held.toString(16)}, in ${shown.target} at ${target.address.toString(16)}`);
    }
  }
  // Unless the stop before was let go without being looked at.
  if (before === null) return;
  const earlier = new Map((before?.rows ?? []).map((shown) => [`${shown.name}@${shown.address}`, shown]));
  for (const shown of stop.rows) {
    const then = earlier.get(`${shown.name}@${shown.address}`)?.bytes.split(' ');
    const differ = then ? shown.bytes.split(' ').flatMap((byte, index) => (byte !== then[index] ? [index] : [])) : [];
    assert.deepEqual(shown.changed, differ, `${where}: the bytes of ${shown.name} marked changed`);
    assert.equal(shown.fresh, !then, `${where}: ${shown.name} marked new`);
    assert.equal(shown.badge, then ? '' : 'new', `${where}: ${shown.name}'s badge`);
  }
}

// One Step, from the keyboard on the Step button; gives the stop reached.
async function step(page, program) {
  const passed = await page.$eval(`#${program}-stops`, (list) => Number(list.dataset.passed ?? 0));
  await page.focus(`#step-${program}`);
  await page.keyboard.press('Enter');
  return waitForStop(page, program, passed);
}

// A Step that may go into the program's wait for input: there the next line
// of its input is typed (noted in `typed`), and it stops after it.
async function stepGivingInput(page, { name: program, title, input }, typed) {
  const passed = await page.$eval(`#${program}-stops`, (list) => Number(list.dataset.passed ?? 0));
  await page.focus(`#step-${program}`);
  await page.keyboard.press('Enter');
  const seen = await waitFor(`${program} to stop after stop ${passed}, or wait for its input`,
    () => atStop(page, program),
    (stop) => (stop.passed > passed && stop.status.includes(' stopped at line ')) ||
      stop.status.startsWith(`${title} is waiting for `), QUICK,
    (stop) => `the status "${stop.status}", ${stop.passed} stops passed`);
  if (!seen.status.startsWith(`${title} is waiting for `)) return seen;
  const line = input[typed.length];
  await page.keyboard.type(line);
  await page.keyboard.press('Enter');
  typed.push({ at: 0, line });
  return waitForStop(page, program, passed);
}

function waitForStop(page, program, passed) {
  return waitFor(`${program} to stop after stop ${passed}`, () => atStop(page, program),
    (stop) => stop.passed > passed && stop.status.includes(' stopped at line '), QUICK,
    (stop) => `the status "${stop.status}", ${stop.passed} stops passed`);
}

// Chooses a line in the source view from the keyboard: Home, down to it, Enter.
async function pressLine(page, program, line) {
  await page.focus(`#${program}-source-lines`);
  await page.keyboard.press('Home');
  for (let index = 1; index < line; ++index) await page.keyboard.press('ArrowDown');
  await page.keyboard.press('Enter');
}

// Chooses a line; gives the stop reached.
async function chooseLine(page, program, line) {
  const passed = await page.$eval(`#${program}-stops`, (list) => Number(list.dataset.passed ?? 0));
  await pressLine(page, program, line);
  return waitForStop(page, program, passed);
}

const sourceText = (page, program) => page.evaluate((program) => window.programSources[program].text, program);

describe('Kestrune, line by line', () => {
  test('every line that runs is a stop, in order; a, b, block and i as the program has them', async () => {
    const { page, record } = await openPage();
    await keepMemory(page, 'createKestruneStepping');
    const text = await sourceText(page, 'kestrune');
    const { code, braces } = codeLines(text, /\bmain\(\)/);
    const loop = lineOf(text, /^\s*for \(/);
    const after = code.find((line) => line > loop + 1);
    const seen = [];
    const expect = (stop, line, where) => {
      assert.equal(stop.line, line, `${where}: the marked line`);
      assert.equal(stop.status, `Kestrune stopped at line ${line}: ${text.split('\n')[line - 1].trim()}`);
      assert.equal(stop.current, stop.passed, `${where}: the list's current stop is the last one`);
      checkStop(stop, seen.at(-1), where);
      seen.push(stop);
    };
    // Up to the loop, one line at a time: each line with code, and no other.
    for (const line of code.filter((each) => each <= loop)) {
      let stop = await step(page, 'kestrune');
      while (braces.includes(stop.line) && stop.line !== line) stop = await step(page, 'kestrune');
      expect(stop, line, `line ${line}`);
    }
    // Twice round the loop, then on to the line after it.
    for (const line of [loop + 1, loop, loop + 1, loop]) {
      let stop = await step(page, 'kestrune');
      while (braces.includes(stop.line)) stop = await step(page, 'kestrune');
      expect(stop, line, `the loop, line ${line}`);
    }
    const past = await chooseLine(page, 'kestrune', after);
    assert.equal(past.line, after, 'stopped at the line chosen');
    assert.ok(past.passed > 2000, `about 2,000 stops in the loop (${past.passed})`);
    checkStop(past, null, 'after the loop');
    assert.equal(row(past, 'i'), undefined, 'i is gone once its loop has ended');
    assert.equal(row(past, 'heap1[0]').bytes, 'D2 04', 'the block\'s element 0 holds 1234');
    assert.equal(row(past, 'block').target, 'heap1');
    seen.push(past);
    // The loop's thousands of stops are one item of the list, any of them to be looked at again.
    assert.ok(await page.$$eval('#kestrune-stops > li', (items) => items.length) < 30, 'the loop folded');
    const inLoop = past.passed - 101;
    await page.$eval('#kestrune-stops li.loop input', (field, value) => {
      field.value = String(value);
      field.dispatchEvent(new Event('change'));
    }, inLoop);
    const lookedAt = await atStop(page, 'kestrune');
    assert.ok([loop, loop + 1].includes(lookedAt.line), `stop ${inLoop} is in the loop (line ${lookedAt.line})`);
    assert.equal(lookedAt.current, inLoop);
    assert.match(row(lookedAt, 'i').text, /value 9[0-9][0-9]\b/);
    // On to the read, one line at a time.
    const read = lineOf(text, /rtl::ReadLine\(/);
    for (const line of code.filter((each) => each > after && each <= read)) {
      let stop = await step(page, 'kestrune');
      while (braces.includes(stop.line) && stop.line !== line) stop = await step(page, 'kestrune');
      expect(stop, line, `line ${line}`);
    }
    // A Step while it waits for its line says so and gives the terminal the
    // keyboard; Enter there ends the wait, and it stops at the next line.
    await page.focus('#step-kestrune');
    await page.keyboard.press('Enter');
    await waitForStatus(page, 'kestrune', 'Kestrune is waiting for a line: type it in its terminal, then press Enter.');
    await page.focus('#step-kestrune');
    await page.keyboard.press('Enter');
    await waitForStatus(page, 'kestrune', 'Kestrune is waiting for a line: type it in its terminal, then press Enter.');
    assert.equal(await page.evaluate(() => document.activeElement.getAttribute('aria-label')), 'Kestrune\'s terminal');
    const passed = seen.at(-1).passed;
    await page.keyboard.press('Enter');
    expect(await waitForStop(page, 'kestrune', passed), code.find((line) => line > read), 'after the read');
    const byLine = (line) => seen.find((stop) => stop.line === line);
    const at = (pattern) => byLine(lineOf(text, pattern));
    // a and b from their first lines on; b null until it is given a's address.
    assert.equal(row(at(/^\s*a = 45;/), 'b').target, 'null');
    const pointed = at(/^\s*b = &a;/);
    const toA = seen[seen.indexOf(pointed) + 1];
    assert.equal(row(toA, 'b').target, 'a', 'b points to a');
    assert.equal(heldBy(row(toA, 'b')), row(toA, 'a').address);
    assert.match(row(toA, 'b').text, /b points to a/);
    assert.equal(toA.announced, 'Changed: b now points to a.');
    assert.deepEqual(row(toA, 'b').changed, [0, 1, 2, 3].filter((index) => row(toA, 'b').bytes.split(' ')[index] !== '00'));
    // The store through b changes a: 2D 00 before, 5A 00 after, marked and said.
    const stored = seen[seen.indexOf(at(/^\s*\*b = 90;/)) + 1];
    assert.equal(row(at(/^\s*\*b = 90;/), 'a').bytes, '2D 00');
    assert.deepEqual([row(stored, 'a').bytes, row(stored, 'a').changed], ['5A 00', [0]]);
    assert.match(row(stored, 'a').text, /value 90\b/, 'the value read little-endian');
    assert.equal(stored.announced, 'Changed: a is now 90.', 'the value, not its bytes');
    // The block from its start, its elements new and block pointing to it.
    const allocated = seen[seen.indexOf(at(/rtl::AllocZeroed\(/)) + 1];
    // A new block is said once, not each of its elements.
    assert.equal(allocated.announced, 'Changed: block now points to heap block 1. New: heap block 1.');
    // i from the stop after its declaration's line: the loop's first pass.
    assert.equal(row(allocated, 'i'), undefined, 'no i at its declaration\'s line');
    assert.equal(seen[seen.indexOf(allocated) + 1].announced, 'New: i.');
    // The block named as the source names it, whichever pointers point into it.
    assert.deepEqual([...new Set(seen.filter((stop) => row(stop, 'heap1')).map((stop) => row(stop, 'heap1').type))],
      ['TBlock'], 'heap1\'s type at every stop');
    // The block from AllocZeroed, b re-aimed at its element 0, then given back.
    const aimed = seen[seen.indexOf(byLine(after)) + 1];
    assert.equal(row(aimed, 'b').target, 'heap1[0]');
    assert.match(row(aimed, 'b').text, /b points to element 0 of heap block 1/);
    const release = at(/rtl::Release\(/);
    assert.ok(row(release, 'heap1'), 'the block is held up to its release');
    const released = seen[seen.indexOf(release) + 1];
    assert.equal(row(released, 'heap1'), undefined, 'no block after its release');
    assert.equal(row(released, 'b').target, 'freed');
    assert.match(row(released, 'b').text, /b points into a block given back by Release/);
    assert.equal(released.announced, 'Heap block 1 given back by Release; b and block still point into it.');
    // On to the end.
    while (!(await statusOf(page, 'kestrune')).startsWith('Kestrune ended')) {
      await page.click('#step-kestrune');
      await waitFor('Kestrune to stop or end', () => statusOf(page, 'kestrune'), (status) => !status.includes('running'));
    }
    await waitForStatus(page, 'kestrune', 'Kestrune ended with status 0');
    await waitForLines(page, 'kestrune', KESTRUNE);
    assertStayedHome(record);
    await page.close();
  });
});

describe('Moravane, line by line', () => {
  test('every line that runs is a stop; its variables, its strings as text, its array on the heap', async () => {
    const { page, record } = await openPage();
    await keepMemory(page, 'createMoravaneStepping');
    const text = await sourceText(page, 'moravane');
    const { code, braces } = codeLines(text, /\bvoid Main\(\)/);
    const loop = lineOf(text, /^\s*for \(/);
    const after = code.find((line) => line > loop + 1);
    const read = lineOf(text, /ReadConsoleA\(/);
    const seen = [];
    const expect = (stop, line, where) => {
      assert.equal(stop.line, line, `${where}: the marked line`);
      checkStop(stop, seen.at(-1), where);
      seen.push(stop);
    };
    const stepTo = async (line) => {
      let stop = await step(page, 'moravane');
      while (braces.includes(stop.line) && stop.line !== line) stop = await step(page, 'moravane');
      expect(stop, line, `line ${line}`);
      return stop;
    };
    // Its main, in its second file, comes first: it hands the run-time Main.
    const entry = await step(page, 'moravane');
    assert.match(entry.status, /^Moravane stopped at line \d+ of ProjectMoravane\.cpp: int main\(\)/);
    checkStop(entry, null, 'main');
    seen.push(entry);
    for (const line of code.filter((each) => each <= loop)) await stepTo(line);
    for (const line of [loop + 1, loop, loop + 1, loop]) await stepTo(line);
    const past = await chooseLine(page, 'moravane', after);
    checkStop(past, null, 'after the loop');
    seen.push(past);
    const element = past.rows.find((shown) => /^heap\d+\[0\]$/.test(shown.name));
    assert.equal(element?.bytes, 'D2 04', 'the array\'s element 0 holds 1234');
    assert.match(row(past, 'index').text, /value 1000\b/);
    for (const line of code.filter((each) => each > after && each <= read)) await stepTo(line);
    // The console's read waits for Enter: "ab" and Enter, read a character at a time.
    await page.focus('#step-moravane');
    await page.keyboard.press('Enter');
    await waitForStatus(page, 'moravane', 'Moravane is waiting for Enter: type in its console, then press Enter.');
    await page.focus('[data-program="moravane"] textarea');
    await page.keyboard.type('ab');
    const passed = seen.at(-1).passed;
    await page.keyboard.press('Enter');
    expect(await waitForStop(page, 'moravane', passed), read + 1, 'after the first read');
    const loopBack = code.find((line) => line > lineOf(text, /^\s*do \{/));
    for (const line of [read + 2, loopBack]) await stepTo(line);
    const byLine = (line) => seen.find((stop) => stop.line === line);
    const at = (pattern) => byLine(lineOf(text, pattern));
    // Every variable the function declares, as the compiler names them; the
    // loop body's keyBuffer only from its declaration to the body's end.
    assert.deepEqual([...new Set(seen.flatMap((stop) => stop.rows.filter((shown) => !shown.inside).map((shown) => shown.name)))]
      .filter((name) => !/^(heap|text)\d+$|^freed$/.test(name)).sort(),
      // Its second file's program-level descriptor and the table it points at, which main hands on.
      ['a', 'array', 'b', 'count', 'handle', 'index', 'key', 'keyBuffer', 'line', 'ProjectMoravane', 'kModules'].sort());
    assert.deepEqual(seen.slice(-3).map((stop) => [stop.line, Boolean(row(stop, 'keyBuffer'))]),
      [[read + 1, true], [read + 2, false], [loopBack, false]], 'keyBuffer in the body, gone once it has ended');
    // b gets a's bytes by the copy; a gets 90 only from the copy of b.
    const copied = seen[seen.indexOf(at(/RtlMoveMemory\(&b, &a, 2\)/)) + 1];
    assert.deepEqual([row(copied, 'b').bytes, row(copied, 'b').changed], ['2D 00', [0]]);
    const back = seen[seen.indexOf(at(/RtlMoveMemory\(&a, &b, 2\)/)) + 1];
    assert.deepEqual([row(back, 'a').bytes, row(back, 'a').changed], ['5A 00', [0]]);
    // The line as text once it is made.
    const made = seen[seen.indexOf(at(/^\s*line = u"a: "/)) + 1];
    assert.match(row(made, 'line').text, /"a: 45, b: 45\\r\\n"/);
    assert.equal(made.announced, 'Changed: line is now "a: 45, b: 45\\r\\n".', 'the string as its text');
    // The array's storage from its creation to its erase.
    const erase = at(/array\.Erase\(\)/);
    assert.ok(erase.rows.some((shown) => /^heap\d+$/.test(shown.name)), 'the array is on the heap up to its erase');
    const erased = seen[seen.indexOf(erase) + 1];
    assert.ok(!erased.rows.some((shown) => /^heap/.test(shown.name)), 'and gone after it');
    const block = erase.rows.find((shown) => /^heap\d+$/.test(shown.name)).name.slice('heap'.length);
    // A structure's change is said member by member.
    assert.match(erased.announced,
      new RegExp(`^Changed: array\\.elements_ is now null; array\\.count_ is now 0\\. Heap block ${block} given back by Erase\\.$`));
    await screenshot(page, 'moravane-step.png');
    await page.click('#run-moravane');
    await waitForStatus(page, 'moravane', 'Moravane ended with status 0');
    assertStayedHome(record);
    await page.close();
  });
});

describe('Kestrune as a learner changes it', () => {
  const firstLines = async (address, count) => {
    const { page } = await openPage(address);
    await keepMemory(page, 'createKestruneStepping');
    const text = await sourceText(page, 'kestrune');
    const stops = [];
    for (let index = 0; index < count; ++index) stops.push(await step(page, 'kestrune'));
    return { page, text, stops };
  };
  for (const { variant, steps = 0, check } of [
    { variant: 'blank-line', steps: 6,
      check: async ({ stops }) => {
        const { page: built, stops: asBuilt } = await firstLines('/', stops.length);
        await built.close();
        assert.deepEqual(stops.map((stop) => stop.line), asBuilt.map((stop) => stop.line + 1));
      } },
    { variant: 'a-is-46', check: async ({ page, text }) => {
      const stop = await chooseLine(page, 'kestrune', codeAfter(text, lineOf(text, /^\s*a = 46;/)));
      assert.equal(row(stop, 'a').bytes, '2E 00');
    } },
    { variant: 'b-is-p', check: async ({ page, text }) => {
      const stop = await chooseLine(page, 'kestrune', codeAfter(text, lineOf(text, /^\s*p = &a;/)));
      assert.equal(row(stop, 'b'), undefined, 'no b');
      assert.equal(row(stop, 'p').target, 'a', 'p points to a');
      assert.match(row(stop, 'p').text, /p points to a/);
    } },
  ]) {
    test(`${variant}: the page follows the program as built`, async (context) => {
      if (!existsSync(join(VARIANTS, variant))) {
        context.skip(`no ${variant} build: Kestrune.cpp no longer has the text it changes`);
        return;
      }
      const run = await firstLines(`/${variant}/`, steps);
      await check(run);
      await run.page.close();
    });
  }
});

describe('Kestrune with a learner\'s own variables', () => {
  test('learner-edit: each shows from its declaration\'s stop on, read as its type says', async (context) => {
    if (!existsSync(join(VARIANTS, 'learner-edit'))) {
      context.skip('no learner-edit build: Kestrune.cpp no longer has the text it changes');
      return;
    }
    const { page, record } = await openPage('/learner-edit/');
    await keepMemory(page, 'createKestruneStepping');
    const text = await sourceText(page, 'kestrune');
    // main's locals declared with a value, each with its line.
    const declared = text.split('\n').flatMap((line, index) => {
      const found = line.match(/^\s+[A-Za-z_]\w*\s+([A-Za-z_]\w*)(?:\[\d+\])?\s*=/);
      return found ? [{ name: found[1], line: index + 1 }] : [];
    });
    const lineOfName = (name) => declared.find((found) => found.name === name)?.line;
    for (const name of ['b', 'block', 'unused', 'pair', 'row']) assert.ok(lineOfName(name), `${name} declared`);
    const last = lineOfName('row');
    // One line at a time until those lines ran: each variable has its row
    // from the stop after its declaration's line on, none before.
    let before;
    let stop;
    do {
      stop = await step(page, 'kestrune');
      checkStop(stop, before, `line ${stop.line}`);
      for (const { name, line } of declared) {
        assert.equal(Boolean(row(stop, name)), line < stop.line,
          `at line ${stop.line}: ${name}'s row (declared at line ${line}) ${line < stop.line ? 'shown' : 'not yet'}`);
      }
      before = stop;
    } while (stop.line <= last);
    assert.equal(stop.line, codeAfter(text, last), 'stopped at the line after them');
    // Each row: its type as named, its size in bytes, its value as read.
    const shown = (name) => {
      const found = row(stop, name);
      return { type: found.text.split(' ')[1], size: found.size, value: found.text.match(/ value (.*?)(?: new)?$/)[1] };
    };
    assert.deepEqual(shown('unused'), { type: 'TInt16', size: 2, value: '3' });
    assert.deepEqual(shown('pair'), { type: 'Pair', size: 8, value: '{ small: -7, large: 70000 }' });
    assert.deepEqual(shown('row'), { type: 'TInt16[3]', size: 6, value: '[11, -22, 33]' });
    await page.$eval('#kestrune-memory', (panel) => panel.scrollIntoView());
    await screenshot(page, 'kestrune-learner-edit.png');
    // And the program's own three lines, to its end.
    await runToItsEnd(page, 'kestrune', KESTRUNE);
    assertStayedHome(record);
    await page.close();
  });
});

describe('Stepping as a learner meets it', () => {
  test('Step and Run at and between stops, looking back, a new run, the keyboard', async () => {
    const { page, record } = await openPage();
    await keepMemory(page, 'createKestruneStepping');
    await page.click('#step-kestrune');
    assert.equal(await page.$eval('#step-kestrune', (button) => button.disabled), false, 'Step is never disabled');
    const first = await waitForStop(page, 'kestrune', 0);
    // A double click on Step is one Step.
    await page.click('#step-kestrune', { count: 2 });
    const second = await waitForStop(page, 'kestrune', first.passed);
    const third = await step(page, 'kestrune');
    assert.deepEqual([second.passed, third.passed], [2, 3]);
    // What screen readers are told of a stop, told once.
    await page.evaluate(() => {
      window.said = [];
      const region = document.querySelector('#kestrune-memory [aria-live]');
      new MutationObserver(() => window.said.push(region.textContent)).observe(region,
        { childList: true, characterData: true, subtree: true });
    });
    // Looking back at the first stop, then Step: the page is at the new stop.
    await page.click('#kestrune-stops li:first-child button');
    assert.equal((await atStop(page, 'kestrune')).line, first.line, 'looking back marks the stop\'s line');
    const fourth = await step(page, 'kestrune');
    assert.equal(fourth.current, 4, 'the new stop is current');
    assert.notEqual(fourth.line, first.line);
    assert.ok((await page.evaluate(() => window.said)).length <= 1, 'one announcement for one stop');
    // Run from a stop: to the end, the keyboard in the terminal as for a plain run.
    await page.click('#kestrune-stops li:first-child button');
    await page.click('#run-kestrune');
    // Neither the stop looked at nor the one it left is shown as where the program is.
    assert.deepEqual(await page.evaluate(() => [document.getElementById('kestrune-memory-picture').hidden,
      document.querySelectorAll('#kestrune-stops [aria-current="true"], #kestrune-source [aria-current="step"]').length]),
    [true, 0], 'a stop left on screen after Run');
    await waitForLines(page, 'kestrune', KESTRUNE);
    assert.equal(await page.evaluate(() => document.activeElement.getAttribute('aria-label')), 'Kestrune\'s terminal');
    // A Step while it runs free is kept: it stops at the line after the read.
    await page.click('#step-kestrune');
    await waitForStatus(page, 'kestrune', 'Kestrune is waiting for a line: type it in its terminal, then press Enter.');
    await page.keyboard.press('Enter');
    const text = await sourceText(page, 'kestrune');
    const afterRead = await waitForStop(page, 'kestrune', 4);
    assert.equal(afterRead.line, lineOf(text, /rtl::ReadLine\(/) + 1);
    await page.click('#run-kestrune');
    await waitForStatus(page, 'kestrune', 'Kestrune ended with status 0');
    // A new run starts with no stop passed.
    await page.click('#step-kestrune');
    const again = await waitForStop(page, 'kestrune', 0);
    assert.equal(again.passed, 1);
    assert.equal(await page.$$eval('#kestrune-stops li', (items) => items.length), 1);
    // A line far down the source, chosen: in view when the program stops there.
    const far = lineOf(text, /rtl::Release\(/);
    await chooseLine(page, 'kestrune', far);
    const inView = await page.evaluate(() => {
      const view = document.getElementById('kestrune-source').getBoundingClientRect();
      const line = document.querySelector('#kestrune-source [aria-current="step"]').getBoundingClientRect();
      return line.top >= view.top && line.bottom <= view.bottom;
    });
    assert.ok(inView, 'the marked line is in view');
    await screenshot(page, 'kestrune-step-release.png');
    await runToItsEnd(page, 'kestrune');
    assertStayedHome(record);
    await page.close();
  });

  for (const { where, stop } of [
    { where: 'after its console opened',
      stop: async (page, text) => chooseLine(page, 'moravane', codeAfter(text, lineOf(text, /AllocConsole\(\)/))) },
    { where: 'before its console opens', stop: (page) => step(page, 'moravane') },
  ]) {
    test(`Moravane: Run from a stop ${where} gives its console the keyboard, as a plain run does`, async () => {
      const { page, record } = await openPage();
      await keepMemory(page, 'createMoravaneStepping');
      const text = await sourceText(page, 'moravane');
      await stop(page, text);
      await page.click('#run-moravane');
      await waitForLines(page, 'moravane', MORAVANE);
      assert.equal(await page.evaluate(() => document.activeElement?.getAttribute('aria-label')), 'Moravane\'s console');
      await page.keyboard.press('Enter');
      await waitForStatus(page, 'moravane', 'Moravane ended with status 0');
      assert.equal(await page.evaluate(() => document.activeElement?.id), 'run-moravane', 'back on Run at the end');
      assertStayedHome(record);
      await page.close();
    });
  }

  test('a chosen line: outlined until reached; a line passed for good says so; a note said at its stop only',
    async () => {
      const { page, record } = await openPage();
      await keepMemory(page, 'createKestruneStepping');
      const text = await sourceText(page, 'kestrune');
      const stopped = (line) => `Kestrune stopped at line ${line}: ${text.split('\n')[line - 1].trim()}`;
      // A comment chosen: the first line with code, and a note said there, not at the next stop.
      const comment = lineOf(text, /^\s*\/\/ A console program/);
      let stop = await chooseLine(page, 'kestrune', comment);
      assert.equal(stop.status, `${stopped(lineOf(text, /^\s*PInt16 b = nullptr;/))} Line ${comment} has no code ` +
        'that runs: stopped at the first line that does.');
      stop = await step(page, 'kestrune');
      assert.equal(stop.status, stopped(stop.line), 'the note is gone at the next stop');
      // Round the loop once: its lines come again, so they can be run to.
      const loop = lineOf(text, /^\s*for \(/);
      stop = await chooseLine(page, 'kestrune', loop + 1);
      while (stop.line !== loop) stop = await step(page, 'kestrune');
      while (stop.line !== loop + 1) stop = await step(page, 'kestrune');
      const twice = await chooseLine(page, 'kestrune', loop);
      assert.deepEqual([twice.line, twice.passed, twice.aimed], [loop, stop.passed + 1, []], 'round the loop again');
      // Past the loop; the chosen line outlined no longer once it is reached.
      const third = lineOf(text, /^\s*rtl::WriteLine\("b\^: "/);
      const at = await chooseLine(page, 'kestrune', third);
      assert.deepEqual([at.line, at.aimed], [third, []]);
      // Lines passed for good, the loop's and the very line it is at: the last stop at each shown, the program kept.
      for (const line of [lineOf(text, /^\s*a = 45;/), loop + 1, third]) {
        await pressLine(page, 'kestrune', line);
        const last = await page.evaluate((line) => window.linesUnderTest.lastIndexOf(line) + 1, line);
        await waitForStatus(page, 'kestrune', `Line ${line} will not come again in this run: shown as it was at stop ` +
          `${last}. Kestrune is still stopped at line ${third}.`);
        const shown = await atStop(page, 'kestrune');
        assert.deepEqual([shown.line, shown.current, shown.passed, shown.aimed], [line, last, at.passed, []]);
      }
      const next = await step(page, 'kestrune');
      assert.deepEqual([next.line, next.passed], [codeAfter(text, third), at.passed + 1], 'on from where it was');
      // A line past the read: outlined while the program waits for its line, until it gets there.
      const read = lineOf(text, /rtl::ReadLine\(/);
      await pressLine(page, 'kestrune', read + 1);
      await waitForStatus(page, 'kestrune', 'Kestrune is waiting for a line: type it in its terminal, then press Enter.');
      assert.deepEqual((await atStop(page, 'kestrune')).aimed, [read + 1]);
      await page.focus('[data-program="kestrune"] textarea');
      await page.keyboard.press('Enter');
      const afterRead = await waitForStop(page, 'kestrune', next.passed);
      assert.deepEqual([afterRead.line, afterRead.aimed], [read + 1, []]);
      await page.click('#run-kestrune');
      await waitForStatus(page, 'kestrune', 'Kestrune ended with status 0');
      assertStayedHome(record);
      await page.close();
    });

  test('a plain Run after a stepped run: the memory and the stops say they are of the run before', async () => {
    const { page, record } = await openPage();
    await keepMemory(page, 'createKestruneStepping');
    const first = await step(page, 'kestrune');
    assert.deepEqual(first.headings, ['Kestrune\'s memory at this stop', 'Stops passed']);
    await runToItsEnd(page, 'kestrune', KESTRUNE);
    await page.click('#run-kestrune');
    await waitForLines(page, 'kestrune', KESTRUNE);
    assert.deepEqual((await atStop(page, 'kestrune')).headings, ['Kestrune\'s memory at a stop of the stepped run before this one',
      'Stops passed in the stepped run before this one']);
    await page.keyboard.press('Enter');
    await waitForStatus(page, 'kestrune', 'Kestrune ended with status 0');
    // A new stepped run: its own memory and stops again.
    await page.click('#step-kestrune');
    const again = await waitForStop(page, 'kestrune', 0);
    assert.deepEqual([again.passed, again.headings], [1, ['Kestrune\'s memory at this stop', 'Stops passed']]);
    await runToItsEnd(page, 'kestrune');
    assertStayedHome(record);
    await page.close();
  });

  // Step where a reader scrolling down meets it, near the screen's bottom
  // edge, and near its top; each program stepped until its first line is
  // written (past the opening of a console window of its own), or, one with
  // input.txt, until it has written anything; a Step into a wait for input
  // given its next line there.
  for (const entry of PROGRAMS) {
    const { name: program, title: name, address, output, whole } = entry;
    for (const edge of ['bottom', 'top']) {
      test(`${program} on a phone, with Step at the screen's ${edge}, the line it stops at is on screen with it`,
        async () => {
          const { page, record } = await openPage(address,
            { viewport: { width: 375, height: 667, isMobile: true, hasTouch: true } });
          await keepMemory(page, `create${name}Stepping`, layerOf(entry).host);
          const written = () => page.evaluate((first) => {
            const text = window.writtenUnderTest ?? '';
            return first === null ? text !== '' : text.includes(first);
          }, whole ? null : output.find(Boolean));
          const typed = [];
          while (!(await written())) {
            await page.$eval(`#step-${program}`, (button, edge) => {
              const box = button.getBoundingClientRect();
              window.scrollBy(0, edge === 'top' ? box.top - 4 : box.bottom + 4 - window.innerHeight);
            }, edge);
            const stop = await stepGivingInput(page, entry, typed);
            const seen = await page.evaluate((program) => {
              const onScreen = (element) => {
                const box = element.getBoundingClientRect();
                return box.top >= 0 && box.bottom <= window.innerHeight;
              };
              return [onScreen(document.getElementById(`step-${program}`)),
                onScreen(document.querySelector(`#${program}-source [aria-current="step"]`))];
            }, program);
            assert.deepEqual(seen, [true, true], `stop ${stop.passed}, line ${stop.line}: Step and the marked line on screen`);
          }
          await screenshot(page, `phone-step-${program}-${edge}.png`);
          await page.click(`#run-${program}`);
          await giveInput(page, entry, { typed, loose: true });
          assertStayedHome(record);
          await page.close();
        });
    }
  }

  test('Kestrune just after *b = 90: the picture for the README', async () => {
    const { page, record } = await openPage('/', { viewport: { width: 1280, height: 900 } });
    await keepMemory(page, 'createKestruneStepping');
    const text = await sourceText(page, 'kestrune');
    const stop = await chooseLine(page, 'kestrune', codeAfter(text, lineOf(text, /^\s*\*b = 90;/)));
    assert.equal(row(stop, 'b').target, 'a');
    assert.deepEqual(row(stop, 'a').changed, [0]);
    // b's link to a brings the keyboard to a's row.
    await page.focus('#kestrune-memory li[data-name="b"] a');
    await page.keyboard.press('Enter');
    await waitFor('a\'s row to have the keyboard', () => page.evaluate(() => document.activeElement?.dataset.name),
      (name) => name === 'a');
    await page.$eval('#kestrune-heading', (heading) => heading.scrollIntoView());
    await screenshot(page, 'kestrune-step.png');
    await runToItsEnd(page, 'kestrune');
    assertStayedHome(record);
    await page.close();
  });

  for (const width of [320, 375, 414]) {
    test(`at ${width} px nothing scrolls sideways at a stop`, async () => {
      const { page, record } = await openPage('/', { viewport: { width, height: 800, isMobile: true, hasTouch: true } });
      const text = await sourceText(page, 'moravane');
      await keepMemory(page, 'createMoravaneStepping');
      await chooseLine(page, 'moravane', lineOf(text, /^\s*array\.Create\(/));
      // The terminals' own parts aside: xterm.js lays out a few hidden helpers of its own.
      const wide = await page.evaluate(() => [document.documentElement, ...document.querySelectorAll('main *')]
        .filter((element) => !element.closest('.xterm'))
        .filter((element) => element.scrollWidth > element.clientWidth + 1 && getComputedStyle(element).overflowX !== 'hidden')
        .map((element) => `${element.tagName.toLowerCase()}.${element.className}: ${element.scrollWidth} > ${element.clientWidth}`));
      assert.deepEqual(wide, []);
      await screenshot(page, `stopped-${width}.png`, { fullPage: true });
      await runToItsEnd(page, 'moravane');
      assertStayedHome(record);
      await page.close();
    });
  }
});
