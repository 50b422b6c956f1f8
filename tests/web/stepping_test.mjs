// The stepping builds below the page: each program's stepping module
// (<program>-stepping.js) created in the browser with a watch that records
// every function entered, variable, line, call and heap block, and the
// variables' bytes at each line. Checked against what this test finds in the
// program's source itself: the lines with code that runs, in the order the
// program runs them, loops repeated; the variables each function declares;
// and what the program has in memory there. Also against Kestrune's stepping
// builds from changed copies of its source (tests/web/browser_tests.cmake).
import { describe, test } from 'node:test';
import assert from 'node:assert/strict';
import { existsSync, readFileSync } from 'node:fs';
import { join } from 'node:path';
import { fileURLToPath } from 'node:url';
import {
  VARIANTS, assertStayedHome, openPage, programNamed, waitFor,
} from './browser.mjs';
// Kestrune's lines before its wait, from its folder's expected-output.txt.
const KESTRUNE = programNamed('kestrune').output;
// Moravane's lines before its wait, from its folder's expected-output.txt.
const MORAVANE = programNamed('moravane').output;

const sourceOf = (path) => readFileSync(fileURLToPath(new URL(`../../${path}`, import.meta.url)), 'utf8');
const KESTRUNE_SOURCE = sourceOf('kestrune/Kestrune.cpp');
const MORAVANE_SOURCE = sourceOf('moravane/ModuleMoravane.cpp');

// ---- What the source says

// The code of each line, without comments and string literals.
const codeOf = (text) => text.split('\n').map((line) => line.replace(/"(?:\\.|[^"\\])*"/g, '""').replace(/\/\/.*/, '').trim());

// The lines (1-based) with code that runs: not blank, not a comment, not just braces or `do {`.
function codeLines(text) {
  return codeOf(text).flatMap((code, index) => (code === '' || /^[{}]+;?$/.test(code) || code === 'do {' ? [] : [index + 1]));
}

// The variables declared (`Type name;`, `Type name = ...;`, `Type name[3] = ...;`,
// `for (Type name = ...`), each with its line.
function declarations(text) {
  return codeOf(text).flatMap((code, index) => {
    const found = code.match(/^(?:for \()?[A-Za-z_][\w:]*(?:<[^>]*>)?\s+([A-Za-z_]\w*)(?:\[\d*\])*\s*(?:=[^;]*)?;/);
    return found ? [{ name: found[1], line: index + 1 }] : [];
  });
}

// The function the program steps through: its header's line and its closing brace's.
function functionIn(text) {
  const code = codeOf(text);
  const first = code.findIndex((line) => /^\w[\w:]*\s+\w+\(\)\s*\{$/.test(line));
  let depth = 0;
  for (let index = first; index < code.length; ++index) {
    depth += (code[index].match(/\{/g) ?? []).length - (code[index].match(/\}/g) ?? []).length;
    if (depth === 0) return { first: first + 1, last: index + 1 };
  }
  throw new Error('no function in the source');
}

// The lines in the order the function runs them, each loop run `passes`
// times (its entry in `passes`, loops in source order): a `for` stops at its
// header, then at its body and header again each pass; a `do` loop at its
// body, its `} while (...)` line included, each pass.
function linesRun(text, passes) {
  const code = codeOf(text);
  const { first, last } = functionIn(text);
  const runs = new Set(codeLines(text));
  const loops = [...passes];
  const walk = (from, to) => {
    const order = [];
    for (let line = from; line <= to; ++line) {
      const current = code[line - 1];
      if (current.startsWith('for (') || current === 'do {') {
        let depth = 0;
        let end = line;
        do {
          depth += (code[end - 1].match(/\{/g) ?? []).length - (code[end - 1].match(/\}/g) ?? []).length;
          ++end;
        } while (depth > 0);
        const count = loops.shift();
        const body = walk(line + 1, end - 1);
        if (current === 'do {') {
          for (let pass = 0; pass < count; ++pass) order.push(...body);
        } else {
          order.push(line);
          for (let pass = 0; pass < count; ++pass) order.push(...body, line);
        }
        line = end - 1;
      } else if (runs.has(line)) {
        order.push(line);
      }
    }
    return order;
  };
  return walk(first + 1, last - 1);
}

const lineWith = (text, statement) => {
  const index = text.split('\n').findIndex((line) => line.includes(statement));
  assert.ok(index >= 0, `no line with ${statement}`);
  return index + 1;
};

// ---- What the stepping module says

// Loads the stepping module into the page (the site, or a variant of it)
// and runs it to its end with a watch that records everything in order;
// each line lets the program go on at once (a thenable: the program is
// suspended and resumed), but the line `holdAt`, which waits for window.goOn().
async function runStepped(address, program, { typed = '', holdAt = 0 } = {}) {
  const { page, record } = await openPage(address);
  await page.addScriptTag({ url: `${program}-stepping.js` });
  await page.evaluate((program, typed, holdAt) => {
    const factory = program === 'kestrune' ? 'createKestruneStepping' : 'createMoravaneStepping';
    const input = [...new TextEncoder().encode(typed)];
    const seen = { events: [], output: '', status: null };
    window.seen = seen;
    const variables = [];
    const bytes = (address, count) => Array.from(window.memory.slice(address, address + count));
    const addressIn = (data) => data.reduce((sum, byte, index) => sum + byte * 2 ** (8 * index), 0);
    const note = (event) => seen.events.push(event);
    const write = (data) => { seen.output += new TextDecoder().decode(data); return 0; };
    window[factory]({
      terminal: { write, readLine: async () => new Uint8Array([10]) },
      consoleHost: { open() {}, close() {}, write, readLine: async (size) => new Uint8Array(input.splice(0, size)) },
      onExit: (status) => { seen.status = status; },
      watch: {
        enter: (entered) => note({ kind: 'enter', ...entered }),
        variable: (variable) => { variables.push(variable); note({ kind: 'variable', ...variable }); },
        call: ({ callee }) => note({ kind: 'call', callee }),
        leave: () => note({ kind: 'leave' }),
        heap: (block) => note({ kind: 'heap', ...block }),
        line({ line, memory }) {
          window.memory = memory;
          // Each variable's bytes (at most 8), and a pointer's two bytes it points at.
          const values = {};
          for (const { name, address, type } of variables) {
            const own = bytes(address, Math.min(type.size, 8));
            values[name] = { bytes: own, at: type.kind === 'pointer' ? bytes(addressIn(own), 2) : undefined };
          }
          note({ kind: 'line', line, values, output: seen.output });
          if (seen.events.filter((event) => event.kind === 'line').length === holdAt) {
            return new Promise((goOn) => { window.goOn = goOn; });
          }
          return Promise.resolve();
        },
      },
    });
  }, program, typed, holdAt);
  return { page, record };
}

function finished(page) {
  return waitFor('the program to end', () => page.evaluate(() => window.seen), (seen) => seen.status !== null,
    undefined, (seen) => `${seen.events.length} events, the last ${JSON.stringify(seen.events.at(-1))}`);
}

const little = (bytes) => bytes.reduce((sum, byte, index) => sum + byte * 2 ** (8 * index), 0);
const int16 = (bytes) => (little(bytes.slice(0, 2)) << 16) >> 16;

// The stop after the first stop at the line with `statement`: the statement has run.
function after(events, text, statement) {
  const line = lineWith(text, statement);
  const lines = events.filter((event) => event.kind === 'line');
  const index = lines.findIndex((event) => event.line === line);
  assert.ok(index >= 0 && index + 1 < lines.length, `no stop after line ${line}`);
  return lines[index + 1];
}

// Lines, variables and heap blocks of one run, checked against its source.
function assertLinesAndVariables(seen, text, { function: name, file, passes, globals, sizes }) {
  const { first, last } = functionIn(text);
  const enter = seen.events.find((event) => event.kind === 'enter');
  assert.deepEqual({ function: enter.function, file: enter.file }, { function: name, file }, 'the function entered');
  assert.deepEqual(enter.lines.filter((line) => line !== last), codeLines(text).filter((line) => line > first && line < last),
    'its lines with a stop: those with code');
  // The lines stopped at; where destructors run at the closing brace, that too.
  const stopped = seen.events.filter((event) => event.kind === 'line').map((event) => event.line);
  const expected = linesRun(text, passes);
  assert.deepEqual(stopped.at(-1) === last ? stopped.slice(0, -1) : stopped, expected, 'the lines, in order');

  const declared = declarations(text);
  const reported = new Map();
  for (const { name: variable, line, type, global, address } of seen.events.filter((event) => event.kind === 'variable')) {
    reported.set(variable, { line, global: global ?? false, size: type.size, kind: type.kind, address });
  }
  assert.deepEqual([...reported.keys()].sort(), declared.map((found) => found.name).sort(), 'the variables, by name');
  for (const { name: variable, line } of declared) {
    const got = reported.get(variable);
    assert.equal(got.line, line, `${variable}'s line`);
    assert.equal(got.global, line < first, `${variable} is global when declared outside the function`);
    assert.ok(got.address > 0, `${variable}'s address`);
    if (sizes[variable] !== undefined) assert.equal(got.size, sizes[variable], `${variable}'s size`);
  }
  assert.deepEqual(globals, declared.filter((found) => found.line < first).map((found) => found.name), 'the globals');
  // A local is told of before the stop at its declaration's line: the page has its row there.
  for (const { name: variable, line } of declared.filter((found) => found.line > first)) {
    const told = seen.events.findIndex((event) => event.kind === 'variable' && event.name === variable);
    const stop = seen.events.findIndex((event) => event.kind === 'line' && event.line === line);
    assert.ok(stop >= 0 && told < stop, `${variable} told of (event ${told}) before the stop at its line ${line} (event ${stop})`);
  }
}

// The heap's blocks: one handed out right after `allocator` is called, given back after `releaser`.
function assertOneBlock(events, allocator, releaser, size) {
  const blocks = events.filter((event) => event.kind === 'heap');
  assert.equal(blocks.length, 2, `the heap's blocks: ${JSON.stringify(blocks)}`);
  const [handedOut, givenBack] = blocks;
  assert.equal(handedOut.size, size, 'the block handed out');
  assert.deepEqual(givenBack, { kind: 'heap', address: handedOut.address, size: 0 }, 'the same block given back');
  const callBefore = (block) => events.slice(0, events.indexOf(block)).findLast((event) => event.kind === 'call').callee;
  assert.equal(callBefore(handedOut), allocator, 'the call that handed it out');
  assert.equal(callBefore(givenBack), releaser, 'the call that gave it back');
  return handedOut.address;
}

const VARIANT = (name) => (existsSync(join(VARIANTS, name, 'kestrune-stepping.js')) ? false
  : `the ${name} build was not made: Kestrune.cpp lacks what it changes`);

// Kestrune's lines with the value its source gives `a` in place of 45.
const kestruneLines = (text) => {
  const value = text.match(/^\s*a = (\d+);/m)[1];
  return KESTRUNE.map((line) => `${line.replaceAll('45', value)}\r\n`).join('');
};

// The learner-edit variant's source: a structure type, and in main an unused
// variable, that structure with a negative member, an array of three.
const LEARNER_EDIT = KESTRUNE_SOURCE
  .replace('int main() {\n', 'struct Pair { TInt16 small; int large; };\n\nint main() {\n')
  .replace('  PBlock block = nullptr;\n', '  PBlock block = nullptr;\n  TInt16 unused = 3;\n'
    + '  Pair pair = {-7, 70000};\n  TInt16 row[3] = {11, -22, 33};\n');

// As built, and Kestrune's variants: whether the source served is the one
// changed so (its code, without comments and literals, for the renaming),
// and b's name there.
const KESTRUNE_BUILDS = [
  { name: 'as built', is: (text) => text === KESTRUNE_SOURCE, b: 'b' },
  { name: 'a blank line added at the top', variant: 'blank-line', is: (text) => text === `\n${KESTRUNE_SOURCE}`, b: 'b' },
  { name: 'a = 46', variant: 'a-is-46', is: (text) => text === KESTRUNE_SOURCE.replace('a = 45;', 'a = 46;'), b: 'b' },
  { name: 'b renamed p', variant: 'b-is-p', b: 'p',
    is: (text) => codeOf(text).join('\n') === codeOf(KESTRUNE_SOURCE).map((code) => code.replace(/\bb\b/g, 'p')).join('\n') },
  { name: 'a learner\'s locals added', variant: 'learner-edit', b: 'b', is: (text) => text === LEARNER_EDIT,
    sizes: { unused: 2, pair: 8, row: 6 } },
];

describe('Kestrune, stepped through', () => {
  for (const build of KESTRUNE_BUILDS) {
    test(`${build.name}: every line in order, its variables and their bytes, the heap block`,
      { skip: build.variant ? VARIANT(build.variant) : false }, async () => {
        const address = build.variant ? `/${build.variant}/` : '/';
        const { page, record } = await runStepped(address, 'kestrune');
        const seen = await finished(page);
        const source = await page.evaluate(() => window.programSources.kestrune);
        assert.equal(source.file, 'Kestrune.cpp');
        assert.ok(build.is(source.text), 'the source it was built from');
        const { text } = source;
        const { b } = build;
        const value = Number(text.match(/^\s*a = (\d+);/m)[1]);
        assert.equal(seen.status, 0);
        assert.equal(seen.output, kestruneLines(text));

        assertLinesAndVariables(seen, text, {
          function: 'main', file: 'Kestrune.cpp', passes: [1000], globals: ['a'],
          sizes: { a: 2, [b]: 4, block: 4, i: 4, ...build.sizes },
        });
        const types = Object.fromEntries(seen.events.filter((event) => event.kind === 'variable')
          .map((variable) => [variable.name, variable.type]));
        assert.deepEqual(types.a, { kind: 'int', name: 'TInt16', size: 2, signed: true });
        assert.deepEqual(types[b], { kind: 'pointer', name: 'PInt16', size: 4, to: types.a });
        assert.equal(types.block.to.size, 2000, 'the block a pointer to 2000 bytes');

        const a = seen.events.find((event) => event.kind === 'variable' && event.name === 'a').address;
        const aSet = after(seen.events, text, `a = ${value};`);
        assert.equal(int16(aSet.values.a.bytes), value, 'a after it is set');
        const aimed = after(seen.events, text, `${b} = &a;`);
        assert.equal(little(aimed.values[b].bytes), a, `${b} holds a's address`);
        assert.equal(int16(aimed.values[b].at), value, `through ${b}`);
        assert.equal(aimed.output, '', 'nothing written yet');
        const stored = after(seen.events, text, `*${b} = 90;`);
        assert.equal(int16(stored.values.a.bytes), 90, `a after the store through ${b}`);

        const block = assertOneBlock(seen.events, 'AllocZeroed', 'Release', 2000);
        assert.equal(little(after(seen.events, text, 'AllocZeroed').values.block.bytes), block, 'block holds the block');
        const moved = after(seen.events, text, `${b} = &(*block)[0];`);
        assert.equal(little(moved.values[b].bytes), block, `${b} at element 0`);
        assert.equal(int16(moved.values[b].at), 1234, `element 0 through ${b}`);
        assert.equal(int16(moved.values.a.bytes), 90, 'a as it was');
        const loop = seen.events.filter((event) => event.kind === 'line' && event.line === lineWith(text, '(*block)[i] ='));
        assert.deepEqual(loop.slice(0, 3).map((stop) => little(stop.values.i.bytes)), [0, 1, 2], 'i at each pass');
        assertStayedHome(record);
        await page.close();
      });
  }

  test('a learner\'s locals: a structure\'s members at their byte offsets, an array\'s count, signed values',
    { skip: VARIANT('learner-edit') }, async () => {
      const { page, record } = await runStepped('/learner-edit/', 'kestrune');
      const seen = await finished(page);
      assert.equal(seen.status, 0);
      const types = Object.fromEntries(seen.events.filter((event) => event.kind === 'variable')
        .map((variable) => [variable.name, variable.type]));
      const int16 = { kind: 'int', name: 'TInt16', size: 2, signed: true };
      assert.deepEqual(types.unused, int16);
      assert.deepEqual(types.pair, { kind: 'struct', name: 'Pair', size: 8, members: [
        { name: 'small', offset: 0, type: int16 },
        { name: 'large', offset: 4, type: { kind: 'int', name: 'int', size: 4, signed: true } }] });
      assert.deepEqual(types.row, { kind: 'array', name: 'TInt16[3]', size: 6, of: int16, count: 3 });
      // Their bytes once their lines ran.
      const { values } = after(seen.events, LEARNER_EDIT, 'TInt16 row[3] =');
      const signed16 = (bytes, at) => (little(bytes.slice(at, at + 2)) << 16) >> 16;
      assert.equal(signed16(values.unused.bytes, 0), 3, 'unused');
      assert.deepEqual([signed16(values.pair.bytes, 0), little(values.pair.bytes.slice(4, 8))], [-7, 70000], 'pair');
      assert.deepEqual([0, 2, 4].map((at) => signed16(values.row.bytes, at)), [11, -22, 33], 'row');
      assertStayedHome(record);
      await page.close();
    });

  test('held at a line, the program waits there with the page live, and goes on when let go', async () => {
    const text = KESTRUNE_SOURCE;
    const firstWrite = linesRun(text, [1000]).indexOf(lineWith(text, 'rtl::WriteLine(')) + 1;
    const { page, record } = await runStepped('/', 'kestrune', { holdAt: firstWrite });
    await page.waitForFunction(() => typeof window.goOn == 'function');
    const held = await page.evaluate(() => window.seen.events.findLast((event) => event.kind === 'line'));
    assert.equal(held.line, lineWith(text, 'rtl::WriteLine('));
    assert.equal(await page.evaluate(() => new Promise((done) => setTimeout(() => done('live'), 0))), 'live');
    assert.equal(await page.evaluate(() => window.seen.output), '', 'held before the write');
    await page.evaluate(() => window.goOn());
    const seen = await finished(page);
    assert.equal(seen.output, kestruneLines(text));
    assertStayedHome(record);
    await page.close();
  });
});

// The events of one call of the function `name`: from its entry to its return.
function eventsOf(events, name) {
  const start = events.findIndex((event) => event.kind === 'enter' && event.function === name);
  assert.ok(start >= 0, `${name} is entered`);
  let depth = 0;
  for (let index = start; index < events.length; ++index) {
    if (events[index].kind === 'enter') ++depth;
    if (events[index].kind === 'leave' && --depth === 0) return events.slice(start, index + 1);
  }
  return events.slice(start);
}

describe('Moravane, stepped through', () => {
  test('every line in order, its variables and their bytes, the array\'s storage', async () => {
    const { page, record } = await runStepped('/', 'moravane', { typed: 'xy\r\n' });
    const all = await finished(page);
    // Its second file is stepped too: main, which hands the run-time Main.
    const entered = all.events.filter((event) => event.kind === 'enter').map((event) => `${event.function} ${event.file}`);
    assert.deepEqual(entered.slice(0, 2), ['main ProjectMoravane.cpp', 'Main ModuleMoravane.cpp']);
    const seen = { ...all, events: eventsOf(all.events, 'Main') };
    const text = MORAVANE_SOURCE;
    assert.equal(seen.status, 0);
    assert.equal(seen.output, MORAVANE.map((line) => `${line}\r\n`).join(''));
    // The fill loop's 1000 passes; the read loop's, once per character: x, y, CR.
    assertLinesAndVariables(seen, text, {
      function: 'Main', file: 'ModuleMoravane.cpp', passes: [1000, 3], globals: [],
      sizes: { a: 2, b: 2, index: 2, count: 4, handle: 4, key: 2 },
    });
    assert.equal(seen.events.at(-1).kind, 'leave', 'Main returns');

    const copied = after(seen.events, text, 'RtlMoveMemory(&b, &a, 2);');
    assert.deepEqual([int16(copied.values.a.bytes), int16(copied.values.b.bytes)], [45, 45], 'a copied into b');
    const back = after(seen.events, text, 'RtlMoveMemory(&a, &b, 2);');
    assert.deepEqual([int16(back.values.a.bytes), int16(back.values.b.bytes)], [90, 90], 'b copied into a');
    const element = after(seen.events, text, 'RtlMoveMemory(&b, array.ElementAddress(0), 2);');
    assert.equal(int16(element.values.b.bytes), 1234, 'element 0 copied into b');

    const storage = assertOneBlock(seen.events, 'Create', 'Erase', 2000);
    const array = seen.events.find((event) => event.kind === 'variable' && event.name === 'array');
    const pointer = array.type.members.find((member) => member.type.kind === 'pointer');
    assert.ok(pointer && pointer.offset + 4 <= array.type.size, 'the array holds a pointer to its storage');
    const created = after(seen.events, text, 'array.Create(0, 999);');
    assert.equal(little(created.values.array.bytes.slice(pointer.offset, pointer.offset + 4)), storage,
      'the array\'s pointer is the block handed out');
    const calls = seen.events.filter((event) => event.kind === 'call').map((event) => event.callee);
    for (const callee of ['Create', 'Lock', 'Unlock', 'Erase', 'operator()']) assert.ok(calls.includes(callee), callee);
    assertStayedHome(record);
    await page.close();
  });
});
