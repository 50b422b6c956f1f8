// What the stepper records at each stop of Kestrune's stepping build, as the
// page's own scripts (values.js, snapshot.js, stepper.js) make it in the
// browser, the program stepped through every stop: which variables are in
// scope there, the frames on the call stack and what is new. On the program
// as built and on a learner's copy of it (tests/web/variant_source.py's
// scopes variant): a function that calls itself 4 deep through a reference
// to `a`, a list of two nodes on the heap that point at each other, a string
// literal. The lines expected are found in the source served.
import { describe, test } from 'node:test';
import assert from 'node:assert/strict';
import { existsSync } from 'node:fs';
import { join } from 'node:path';
import { VARIANTS, assertStayedHome, openPage, programNamed, runToItsEnd, statusOf, waitFor } from './browser.mjs';

// Kestrune's lines, as its folder's expected-output.txt has them.
const KESTRUNE = programNamed('kestrune').output;

const lineOf = (text, pattern) => {
  const index = text.split('\n').findIndex((line) => pattern.test(line));
  assert.ok(index >= 0, `no line matches ${pattern}`);
  return index + 1;
};

const SCOPES = existsSync(join(VARIANTS, 'scopes', 'kestrune-stepping.js')) ? false
  : 'the scopes build was not made: Kestrune.cpp lacks what it changes';

// Runs Kestrune's stepping build (of the site at `address`) to its end under
// a Stepper of the page's own, Step at every stop; gives the source and, for
// each stop, its line, frames and rows (each row's name, group, frame,
// function, value, target, fresh), the blocks held and given back, the
// literals. `inPage(stepper, record, facts)` may add what only the page can
// see (the objects as they are, cycles and all) to each stop's facts.
async function stepThrough(address, inPage = '() => {}') {
  const { page, record } = await openPage(address);
  // The page's stepping code (its exports: steppingCode) and the program's stepping build.
  for (const script of ['stepping-code.js', 'kestrune-stepping.js']) {
    await page.addScriptTag({ url: script });
  }
  const text = await page.evaluate(() => window.programSources.kestrune.text);
  await page.evaluate((inPage) => {
    const extra = new Function(`return (${inPage});`)();
    const nothing = () => {};
    const { Stepper } = window.steppingCode;
    const stepper = new Stepper({
      sourceView: { mark: nothing, aim: nothing, follow: nothing, revealMarked: nothing },
      panel: { clear: nothing, show: nothing, markEarlier: nothing },
      list: { clear: nothing, add: nothing, render: nothing, markEarlier: nothing, openLoop: () => new Set() },
    });
    const run = { stops: [], variables: [], output: '', status: null, error: null };
    window.run = run;
    stepper.onStopped = (stopped) => {
      const facts = {
        number: stopped.number,
        line: stopped.line,
        frames: stopped.frames.map((frame) => ({ ...frame, title: Stepper.frameTitle(frame) })),
        rows: stopped.rows.map(({ name, group, frame, function: owner, value, target, fresh }) =>
          ({ name, group, frame, function: owner, value, target, fresh })),
        blocks: [...stepper.blocks.values()].map(({ number, size, by, type, line }) =>
          ({ number, size, by, type: type?.name ?? null, line })),
        givenBack: stopped.givenBack.map(({ number, size, by, line }) => ({ number, size, by, line })),
        literals: stopped.literals,
      };
      try {
        extra(stepper, stopped, facts);
      } catch (error) {
        run.error = String(error.stack);
      }
      run.stops.push(facts);
      setTimeout(() => stepper.go('step'));
    };
    const watch = stepper.begin({ mode: 'step' });
    const variable = watch.variable;
    watch.variable = (told) => { run.variables.push(told); variable(told); };
    window.told = run.variables;
    const write = (data) => { run.output += new TextDecoder().decode(data); return 0; };
    window.createKestruneStepping({
      terminal: { write, readLine: async () => new Uint8Array([10]) },
      onExit: (status) => { run.status = status; },
      watch,
    });
  }, inPage);
  await waitFor('the stepped run to end', () => page.evaluate(() => ({ status: window.run.status,
    stops: window.run.stops.length, error: window.run.error })), (run) => run.status !== null || run.error,
  undefined, (run) => `${run.stops} stops, status ${run.status}`);
  const run = await page.evaluate(() => ({ ...window.run, variables: undefined }));
  assert.equal(run.error, null, 'what the page looked at');
  assert.equal(run.status, 0, 'the program\'s status');
  return { page, record, text, run };
}

const names = (stop, group = 'local') => stop.rows.filter((row) => row.group === group).map((row) => row.name);
const rowOf = (stop, name, frame = 0) => stop.rows.find((row) => row.name === name && (row.group !== 'local' || row.frame === frame));
const stopsAt = (run, line) => run.stops.filter((stop) => stop.line === line);

describe('Kestrune as built: each variable in scope from its declaration\'s run to its scope\'s end', () => {
  test('b not before its declaration has run, the loop\'s i not after the loop, the block given back at once', async () => {
    const { page, record, text, run } = await stepThrough('/');
    const declareB = lineOf(text, /^\s*PInt16 b = nullptr;/);
    const declareBlock = lineOf(text, /^\s*PBlock block = nullptr;/);
    const loop = lineOf(text, /^\s*for \(int i = 0;/);
    const body = lineOf(text, /^\s*\(\*block\)\[i\] =/);
    const release = lineOf(text, /^\s*rtl::Release\(block\);/);
    const [first, second, third] = run.stops;
    // main's locals at its first stops: each from the stop after its own line.
    assert.deepEqual([first, second, third].map((stop) => [stop.line, names(stop)]),
      [[declareB, []], [declareBlock, ['b']], [third.line, ['b', 'block']]]);
    assert.equal(rowOf(second, 'b').fresh, true, 'b new where it first shows');
    assert.equal(rowOf(third, 'b').fresh, false, 'and not after');
    // i: none at the loop's own line, in every pass of its body, gone after the loop.
    const [entry] = stopsAt(run, loop);
    assert.deepEqual(names(entry), ['b', 'block'], 'no i at the for line before its first pass');
    const bodies = stopsAt(run, body);
    assert.equal(bodies.length, 1000);
    assert.ok(bodies.every((stop) => rowOf(stop, 'i')), 'i in every pass');
    assert.deepEqual([rowOf(bodies[0], 'i').fresh, rowOf(bodies[1], 'i').fresh], [true, false], 'i new once');
    assert.deepEqual([bodies[0], bodies[999]].map((stop) => rowOf(stop, 'i').value), ['0', '999']);
    const afterLoop = run.stops[run.stops.indexOf(stopsAt(run, loop).at(-1)) + 1];
    assert.ok(afterLoop.line > body, `the stop after the loop (line ${afterLoop.line})`);
    assert.deepEqual(names(afterLoop), ['b', 'block'], 'i gone once its loop has ended');
    assert.ok(run.stops.slice(run.stops.indexOf(afterLoop)).every((stop) => !rowOf(stop, 'i')), 'and not back');
    // The block: handed out by AllocZeroed at its line, as the TBlock block points at;
    // at the stop right after the release, given back, and held no more.
    const allocate = lineOf(text, /rtl::AllocZeroed\(/);
    const [released] = stopsAt(run, release);
    const gone = run.stops[run.stops.indexOf(released) + 1];
    assert.deepEqual(released.blocks, [{ number: 1, size: 2000, by: 'AllocZeroed', type: 'TBlock', line: allocate }],
      'the block held up to its release, with its type and the line that asked for it');
    assert.deepEqual(released.givenBack, [], 'nothing given back before the release');
    assert.deepEqual(gone.blocks, [], 'no block held after the release');
    assert.deepEqual(gone.givenBack, [{ number: 1, size: 2000, by: 'Release', line: release }],
      'given back at the stop right after the release');
    assert.ok(!gone.rows.some((row) => row.group === 'heap'), 'no heap row after the release');
    assert.equal(rowOf(gone, 'block').target, 'freed', 'block points into the block given back');
    // One frame all the way, main's, called from no line of the program.
    assert.ok(run.stops.every((stop) => stop.frames.length === 1), 'one frame');
    assert.deepEqual(first.frames, [{ depth: 0, function: 'main', name: 'main', calledFrom: null, recursion: 1, calls: 1,
      title: 'Variables of main' }]);
    assertStayedHome(record);
    await page.close();
  });
});

describe('Kestrune as a learner changes it: a function calling itself, a reference, a list on the heap', () => {
  test('Dive 4 deep: one frame each, titled by its call, its variables by their source names, new only where new',
    { skip: SCOPES }, async () => {
      const { page, record, text, run } = await stepThrough('/scopes/');
      const dive = lineOf(text, /^void Dive\(/);
      const store = lineOf(text, /^\s*\*target = static_cast<TInt16>\(depth\);/);
      const deeper = lineOf(text, /^\s*if \(depth < 4\) Dive\(/);
      const addOne = lineOf(text, /^\s*\*target = static_cast<TInt16>\(\*target \+ 1\);/);
      const end = addOne + 1;
      const call = lineOf(text, /^\s*Dive\(&r, 1\);/);
      const reference = lineOf(text, /^\s*TInt16& r = a;/);
      assert.ok(dive < store && store < deeper && deeper < addOne && addOne < reference && reference < call);
      // The stops in Dive, in order: each call's first two lines, then, as
      // each returns, its last and its closing brace (where it returns).
      const inDive = run.stops.filter((stop) => stop.frames[0].function === 'Dive');
      const shape = (stop) => [stop.line, stop.frames.filter((frame) => frame.function === 'Dive').length];
      assert.deepEqual(inDive.map(shape), [[store, 1], [deeper, 1], [store, 2], [deeper, 2], [store, 3], [deeper, 3],
        [store, 4], [deeper, 4], [addOne, 4], [end, 4], [addOne, 3], [end, 3], [addOne, 2], [end, 2], [addOne, 1], [end, 1]],
      'each stop in Dive: its line, and how many frames of Dive the stack holds');

      // The deepest stop: five frames, innermost first, each with its own target and depth.
      const deepest = inDive[6];
      assert.deepEqual(deepest.frames.map(({ depth, function: name, calledFrom, recursion }) =>
        [depth, name, calledFrom, recursion]),
      [[0, 'Dive', deeper, 4], [1, 'Dive', deeper, 3], [2, 'Dive', deeper, 2], [3, 'Dive', call, 1], [4, 'main', null, 1]]);
      assert.deepEqual(deepest.frames.map((frame) => frame.title), [
        `Variables of Dive, depth 4, called from line ${deeper}`, `Variables of Dive, depth 3, called from line ${deeper}`,
        `Variables of Dive, depth 2, called from line ${deeper}`, `Variables of Dive, depth 1, called from line ${call}`,
        'Variables of main']);
      for (const frame of [0, 1, 2, 3]) {
        const rows = deepest.rows.filter((row) => row.group === 'local' && row.frame === frame);
        assert.deepEqual(rows.map(({ name, function: owner, value }) => [name, owner, value]),
          [['target', 'Dive', rows[0].value], ['depth', 'Dive', String(4 - frame)]], `frame ${frame}'s rows`);
        assert.equal(rows[0].target, 'a', `frame ${frame}'s target points to a`);
      }
      assert.deepEqual(names(deepest).slice(8), ['b', 'block', 'r'], 'main\'s rows, r among them');
      // New: at a call's first stop its own frame's rows, nothing of the frames below;
      // after a return, nothing at all.
      const fresh = (stop) => stop.rows.filter((row) => row.fresh).map((row) => `${row.name}@${row.frame ?? row.group}`);
      assert.deepEqual(inDive.map(fresh), [['target@0', 'depth@0'], [], ['target@0', 'depth@0'], [],
        ['target@0', 'depth@0'], [], ['target@0', 'depth@0'], [], [], [], [], [], [], [], [], []]);
      // Back in main after the outermost call: main's frame alone, with main's variables.
      const back = run.stops[run.stops.indexOf(inDive.at(-1)) + 1];
      assert.equal(back.line, call + 1, 'back in main at the line after the call');
      assert.deepEqual(back.frames.map((frame) => frame.title), ['Variables of main']);
      assert.deepEqual(names(back), ['b', 'block', 'r'], 'main\'s variables, none of Dive\'s');
      assert.deepEqual(back.rows.filter((row) => row.fresh).map((row) => row.name), [], 'nothing new on the way back');
      assert.equal(rowOf(back, 'a').value, '8', 'a: 4 from the deepest call, then 1 added by each of the four');
      assertStayedHome(record);
      await page.close();
    });

  test('a reference from its declaration on; a list\'s node type told whole, cycle and all; a string literal; blocks of new',
    { skip: SCOPES }, async () => {
      // At every stop the page sees, the type of `first` as the objects the page holds.
      const inPage = (stepper, stopped, facts) => {
        const first = window.told.find((variable) => variable.name === 'first');
        if (!first || window.typesChecked) return;
        const node = first.type.to;
        const next = node.members.find((member) => member.name === 'next');
        const reference = window.told.find((variable) => variable.name === 'r').type;
        facts.types = {
          first: [first.type.kind, first.type.name, first.type.size],
          node: [node.kind, node.name, node.size, node.members.map((member) => [member.name, member.offset,
            member.type.kind, member.type.name])],
          cycle: next.type.to === node,
          reference: [reference.kind, reference.name, reference.size, reference.to.name, reference.to.kind],
        };
        window.typesChecked = true;
      };
      // And where greeting is shown, the literal it points at.
      const literalOf = (stepper, stopped, facts) => {
        const greeting = stopped.rows.find((row) => row.name === 'greeting');
        if (!greeting) return;
        const held = new DataView(greeting.bytes.buffer, greeting.bytes.byteOffset).getUint32(0, true);
        facts.greeting = { literal: stopped.literals.find((literal) => literal.address === held)?.size ?? null };
      };
      const { page, record, text, run } = await stepThrough('/scopes/',
        `(...facts) => { (${inPage})(...facts); (${literalOf})(...facts); }`);
      const reference = lineOf(text, /^\s*TInt16& r = a;/);
      const newFirst = lineOf(text, /^\s*Node\* first = new Node/);
      const newNext = lineOf(text, /^\s*first->next = new Node/);
      const greeting = lineOf(text, /^\s*const char\* greeting = "hello, world";/);
      const deleteNext = lineOf(text, /^\s*delete first->next;/);
      const deleteFirst = lineOf(text, /^\s*delete first;/);
      // r: not at its declaration's line, new at the stop after it.
      const [declared] = stopsAt(run, reference);
      assert.ok(!rowOf(declared, 'r'), 'no r before its declaration has run');
      const after = run.stops[run.stops.indexOf(declared) + 1];
      assert.equal(rowOf(after, 'r').fresh, true, 'r new once its declaration has run');
      const withTypes = run.stops.find((stop) => stop.types);
      assert.ok(withTypes, 'first told');
      assert.deepEqual(withTypes.types, {
        first: ['pointer', 'Node*', 4],
        node: ['struct', 'Node', 8, [['value', 0, 'int', 'TInt16'], ['next', 4, 'pointer', 'Node*']]],
        cycle: true,
        reference: ['reference', 'TInt16&', 4, 'TInt16', 'int'],
      });
      // The two nodes: blocks of `new Node`, of type Node, each at the line that asked.
      const both = run.stops.find((stop) => stop.line === greeting);
      assert.deepEqual(both.blocks, [
        { number: 2, size: 8, by: 'new Node', type: 'Node', line: newFirst },
        { number: 3, size: 8, by: 'new Node', type: 'Node', line: newNext }]);
      // The literal: greeting holds the address of one of the literals the stop tells, its 13 bytes.
      const greeted = run.stops.find((stop) => stop.line === deleteNext);
      assert.deepEqual(greeted.greeting, { literal: 13 }, 'greeting points at a literal of 13 bytes');
      // Given back by delete at their lines, each at the stop right after.
      const afterNext = run.stops[run.stops.indexOf(greeted) + 1];
      assert.equal(afterNext.line, deleteFirst);
      assert.deepEqual(afterNext.givenBack, [{ number: 3, size: 8, by: 'delete', line: deleteNext }],
        'the second node given back at the stop right after its delete');
      assert.deepEqual(afterNext.blocks.map((block) => block.number), [2]);
      const afterFirst = run.stops[run.stops.indexOf(afterNext) + 1];
      assert.deepEqual(afterFirst.givenBack, [{ number: 2, size: 8, by: 'delete', line: deleteFirst }],
        'the first node given back at the stop right after its delete');
      assert.deepEqual(afterFirst.blocks, []);
      assertStayedHome(record);
      await page.close();
    });

  test('a line of main chosen on the page, below a function of the learner\'s: the program stops there',
    { skip: SCOPES }, async () => {
      const { page, record } = await openPage('/scopes/');
      const text = await page.evaluate(() => window.programSources.kestrune.text);
      const line = lineOf(text, /^\s*Node\* first = new Node/);
      await page.focus('#kestrune-source-lines');
      await page.keyboard.press('Home');
      for (let index = 1; index < line; ++index) await page.keyboard.press('ArrowDown');
      await page.keyboard.press('Enter');
      await waitFor('Kestrune to stop', () => statusOf(page, 'kestrune'), (status) => status.includes(' stopped at line '));
      assert.equal(await statusOf(page, 'kestrune'), `Kestrune stopped at line ${line}: ${text.split('\n')[line - 1].trim()}`);
      await runToItsEnd(page, 'kestrune', KESTRUNE);
      assertStayedHome(record);
      await page.close();
    });
});
