// The picture of memory's drawing, looked at in Chromium as a learner meets
// it: the ghost of a block given back in a group of its own for as long as a
// pointer points into it and no longer, its dangling arrows dashed and ending
// apart; the fill loop's stores marked in the block's cells; the saved file's
// colours its own; the fault's arrow marked and said; and, on a learner's
// edit (picture-shapes: a linked list, nested structures, arrays and a grid,
// one past the end, a literal, a pointer to a pointer, a recursion), every
// head at a point of its own, no text cut at 320 px, and straight arrows at
// 1280 px where frames and heap stand side by side.
import { describe, test } from 'node:test';
import assert from 'node:assert/strict';
import { existsSync } from 'node:fs';
import { join } from 'node:path';
import { VARIANTS, assertStayedHome, clickLine, openPage, runToItsEnd, waitFor } from './browser.mjs';

const lineOf = (text, pattern) => text.split('\n').findIndex((line) => pattern.test(line)) + 1;
const sourceText = (page, program) => page.evaluate((program) => window.programSources[program].text, program);
const statusOf = (page, program) => page.$eval(`#${program}-status`, (status) => status.textContent);
const named = (program) => `${program[0].toUpperCase()}${program.slice(1)}`;

// Runs the program on to `line` (a click on it in the source).
async function runTo(page, program, line) {
  await clickLine(page, program, line);
  await waitFor(`${program} to stop at line ${line}`, () => statusOf(page, program),
    (status) => status.startsWith(`${named(program)} stopped at line ${line}:`));
}

// One Step, until the program has stopped again (at the stop after).
async function stepOnce(page, program) {
  const passed = await page.$eval(`#${program}-stops`, (stops) => Number(stops.dataset.passed ?? 0));
  await page.click(`#step-${program}`);
  await waitFor(`${program} to stop once more`, () => page.evaluate((program) => [
    Number(document.getElementById(`${program}-stops`).dataset.passed ?? 0),
    document.getElementById(`${program}-status`).textContent,
  ], program), ([now, status]) => now > passed && status.includes(' stopped at line '));
}

// What the picture shows, in the page's coordinates: each box (its name,
// type, mark, group, rectangle, the boxes around it), each arrow (its ends,
// points along it, its head's rectangle, whether dashed and marked a fault),
// each line of text with the rectangle of the box or group it is in, each
// group's rectangle and the picture's text alternative.
function drawingOf(page, program) {
  return page.evaluate((program) => {
    const svg = document.querySelector(`#${program}-memory-picture svg[data-memory-picture]`);
    const rectOf = (element) => {
      const { left, top, right, bottom } = element.getBoundingClientRect();
      return { left, top, right, bottom };
    };
    const pointAt = (path, length) => {
      const point = path.getPointAtLength(length).matrixTransform(path.getScreenCTM());
      return { x: point.x, y: point.y };
    };
    const holderOf = (element) => {
      for (let around = element.parentElement; around && around !== svg; around = around.parentElement) {
        const frame = around.querySelector(':scope > rect');
        if (frame) return rectOf(frame);
      }
      return rectOf(svg);
    };
    return {
      label: svg.getAttribute('aria-label'),
      boxes: [...svg.querySelectorAll('[data-box]')].map((box) => ({
        name: box.dataset.box,
        type: box.dataset.type ?? null,
        changed: box.dataset.changed ?? null,
        group: box.closest('[data-group]')?.dataset.group ?? (box.closest('[data-depth]') ? 'local' : null),
        rect: rectOf(box.querySelector(':scope > rect') ?? box),
        text: box.textContent,
        kin: [...svg.querySelectorAll('[data-box]')].filter((other) => other !== box && other.contains(box))
          .map((other) => other.dataset.box),
      })),
      arrows: [...svg.querySelectorAll('[data-from]')].map((arrow) => {
        const [line, head] = arrow.querySelectorAll('path');
        const length = line.getTotalLength();
        const dashes = getComputedStyle(line).strokeDasharray;
        return {
          from: arrow.dataset.from,
          to: arrow.dataset.to,
          fault: arrow.hasAttribute('data-fault'),
          dashed: dashes !== 'none' && dashes !== '',
          stroke: getComputedStyle(line).stroke,
          start: pointAt(line, 0),
          end: pointAt(line, length),
          along: Array.from({ length: 81 }, (_, index) => pointAt(line, (length * index) / 80)),
          head: rectOf(head),
        };
      }),
      texts: [...svg.querySelectorAll('text')].map((text) => ({
        text: text.textContent, rect: rectOf(text), holder: holderOf(text), fold: text.closest('[data-fold]') !== null,
      })),
      groups: [...svg.querySelectorAll('[data-group], [data-depth]')].map((group) => ({
        name: group.dataset.group ?? `frame ${group.dataset.depth}`,
        rect: rectOf(group.querySelector(':scope > rect')),
        title: [...group.querySelectorAll(':scope > text')].map((text) => text.textContent).join(''),
      })),
      headings: [...document.querySelectorAll(`#${program}-memory h4`)].map((heading) => heading.textContent),
      types: [...document.querySelectorAll(`#${program}-memory li[data-name]`)].map((row) => ({
        name: row.dataset.name, type: row.querySelector('.type')?.textContent ?? '',
      })),
    };
  }, program);
}

const distance = (one, other) => Math.hypot(one.x - other.x, one.y - other.y);
const overlap = (one, other) => Math.min(one.right, other.right) - Math.max(one.left, other.left) > 0.5
  && Math.min(one.bottom, other.bottom) - Math.max(one.top, other.top) > 0.5;

// No two arrows end on one point or have heads that overlap, and no arrow
// ends where another starts (an arrow into a pointer's box apart from the
// box's own arrow).
function checkHeads(drawing, where) {
  for (const [index, arrow] of drawing.arrows.entries()) {
    for (const other of drawing.arrows.slice(index + 1)) {
      const apart = `${where}: the heads of ${arrow.from} → ${arrow.to} and ${other.from} → ${other.to}`;
      assert.ok(distance(arrow.end, other.end) >= 6, `${apart} end ${distance(arrow.end, other.end).toFixed(1)} px apart`);
      assert.ok(!overlap(arrow.head, other.head), `${apart} overlap: ${JSON.stringify([arrow.head, other.head])}`);
    }
    for (const other of drawing.arrows.filter((each) => each !== arrow)) {
      assert.ok(distance(arrow.end, other.start) >= 10, `${where}: ${arrow.from}'s arrow ends `
        + `${distance(arrow.end, other.start).toFixed(1)} px from where ${other.from}'s starts`);
    }
  }
}

// How far the points of an arrow from `after` on stray from the straight line to its end, in px.
function bend(arrow, after = () => true) {
  const beyond = arrow.along.filter(after);
  const [first] = beyond;
  return Math.max(...beyond.map((point) => Math.abs((arrow.end.x - first.x) * (point.y - first.y)
    - (arrow.end.y - first.y) * (point.x - first.x)) / Math.max(distance(first, arrow.end), 1)));
}

const arrowsOf = (drawing) => Object.fromEntries(drawing.arrows.map((arrow) => [arrow.from, arrow.to]));

describe('The ghost of a block given back', () => {
  for (const width of [375, 1280]) {
    test(`Kestrune at ${width} px: the block's ghost in a group of its own, b's and block's arrows dashed, ending apart`,
      async () => {
        const { page, record } = await openPage('/', { viewport: { width, height: 900 } });
        const text = await sourceText(page, 'kestrune');
        await runTo(page, 'kestrune', lineOf(text, /^\s*rtl::ReadLine\(\);/));
        const drawing = await drawingOf(page, 'kestrune');
        const ghosts = drawing.boxes.filter((box) => box.name === 'freed');
        assert.deepEqual(ghosts.map((ghost) => ghost.group), ['freed'], 'one ghost, in the group of blocks given back');
        assert.equal(drawing.boxes.filter((box) => box.group === 'heap').length, 0, 'no block held any more');
        assert.deepEqual(arrowsOf(drawing), { b: 'freed', block: 'freed' });
        for (const arrow of drawing.arrows) assert.ok(arrow.dashed, `${arrow.from}'s arrow into the ghost is dashed`);
        checkHeads(drawing, `${width} px`);
        await runToItsEnd(page, 'kestrune');
        assertStayedHome(record);
        await page.close();
      });
  }

  test('Moravane: a block given back that nothing points into has no ghost', async () => {
    const { page, record } = await openPage('/', { viewport: { width: 1280, height: 900 } });
    const text = await sourceText(page, 'moravane');
    // The array's Erase gives its block back and nulls the pointer to it.
    await runTo(page, 'moravane', lineOf(text, /^\s*handle = GetStdHandle\(kStdInputHandle\);/));
    const drawing = await drawingOf(page, 'moravane');
    assert.deepEqual(drawing.boxes.filter((box) => box.name === 'freed' || box.group === 'freed'), []);
    assert.deepEqual(drawing.groups.filter((group) => group.name === 'freed'), []);
    assert.deepEqual(arrowsOf(drawing), { handle: 'unknown' });
    await runToItsEnd(page, 'moravane');
    assertStayedHome(record);
    await page.close();
  });

  test('picture-shapes: the nodes given back one by one, each ghost and its arrows there stop after stop', async (context) => {
    if (!existsSync(join(VARIANTS, 'picture-shapes', 'kestrune-stepping.js'))) {
      context.skip('no picture-shapes build: Kestrune.cpp no longer has the text it changes');
      return;
    }
    const { page, record } = await openPage('/picture-shapes/', { viewport: { width: 1280, height: 900 } });
    const text = await sourceText(page, 'kestrune');
    await runTo(page, 'kestrune', lineOf(text, /^\s*delete third;/));
    // After `delete second`: second's node a ghost, pointed at by `second` and by first's node.
    const dangling = (drawing) => drawing.arrows.filter((arrow) => arrow.to === 'freed');
    const seen = [];
    for (let stop = 0; stop < 3; stop += 1) {
      const drawing = await drawingOf(page, 'kestrune');
      const where = `stop ${stop + 1} after the first delete`;
      const ghosts = drawing.boxes.filter((box) => box.name === 'freed');
      assert.ok(ghosts.length >= 1 && ghosts.every((ghost) => ghost.group === 'freed'), `${where}: ghosts in their own group`);
      const from = dangling(drawing).map((arrow) => arrow.from);
      assert.ok(from.includes('second'), `${where}: second still dangling: ${from}`);
      for (const arrow of dangling(drawing)) assert.ok(arrow.dashed, `${where}: ${arrow.from}'s arrow dashed`);
      // Every ghost has an arrow ending on it.
      for (const ghost of ghosts) {
        assert.ok(dangling(drawing).some((arrow) => ghost.rect.left - 1 <= arrow.end.x && arrow.end.x <= ghost.rect.right + 1
          && ghost.rect.top - 1 <= arrow.end.y && arrow.end.y <= ghost.rect.bottom + 1), `${where}: a ghost nothing points at`);
      }
      checkHeads(drawing, where);
      seen.push(from.length);
      if (stop < 2) await stepOnce(page, 'kestrune');
    }
    // Into second's node at first; then third's too; then first's: none drops out while it still points.
    assert.ok(seen[0] <= seen[1] && seen[1] <= seen[2] && seen[2] >= 3, `the dangling arrows stop by stop: ${seen}`);
    await runToItsEnd(page, 'kestrune');
    assertStayedHome(record);
    await page.close();
  });
});

describe('The marks of a change', () => {
  test('Kestrune\'s fill loop: each pass\'s store marked in its element\'s cell, as the stop\'s record marks it', async () => {
    const { page, record } = await openPage('/', { viewport: { width: 1280, height: 900 } });
    const text = await sourceText(page, 'kestrune');
    const store = lineOf(text, /^\s*\(\*block\)\[i\] = /);
    await runTo(page, 'kestrune', store);
    const stored = new Set();
    for (let passes = 0; stored.size < 3 && passes < 40; passes += 1) {
      await stepOnce(page, 'kestrune');
      const drawing = await drawingOf(page, 'kestrune');
      // The elements the stop's record marks, in whichever shape the model gives them.
      const marked = await page.evaluate(() => {
        const { record } = document.getElementById('kestrune-memory-picture').memoryPicture;
        const is = (each) => each.fresh || each.changed === true || each.changed?.length > 0;
        const rows = record.rows.filter((row) => row.element === true && is(row)).map((row) => row.name);
        const held = record.rows.flatMap((row) => row.elements ?? []).filter((each) => each.box && is(each)).map((each) => each.box);
        return [...rows, ...held];
      });
      const cells = drawing.boxes.filter((box) => /^heap1\[\d+\]$/.test(box.name));
      assert.deepEqual(cells.filter((cell) => cell.changed).map((cell) => cell.name).sort(), [...new Set(marked)].sort(),
        `pass ${passes}: the cells marked as the record marks them`);
      for (const name of marked) stored.add(name);
    }
    for (const index of [0, 1, 2]) assert.ok(stored.has(`heap1[${index}]`), `heap1[${index}] marked at its pass: ${[...stored]}`);
    await runToItsEnd(page, 'kestrune');
    assertStayedHome(record);
    await page.close();
  });
});

describe('The saved picture and the fault', () => {
  test('Kestrune in the dark: the saved file\'s colours are its own, not the page\'s', async () => {
    const { page, record } = await openPage('/', {
      viewport: { width: 1280, height: 900 },
      prepare: (page) => page.emulateMediaFeatures([{ name: 'prefers-color-scheme', value: 'dark' }]),
    });
    const text = await sourceText(page, 'kestrune');
    await runTo(page, 'kestrune', lineOf(text, /^\s*rtl::WriteLine\("b\^: "/));
    await page.evaluate(() => {
      URL.createObjectURL = (blob) => { window.savedBlob = blob; return 'blob:kept'; };
      HTMLAnchorElement.prototype.click = function keep() {};
    });
    await page.click('#kestrune-memory-picture button');
    const colours = await page.evaluate(async () => {
      const file = new DOMParser().parseFromString(await window.savedBlob.text(), 'image/svg+xml');
      return [...file.querySelectorAll('*')].flatMap((element) => ['fill', 'stroke'].filter((name) => element.hasAttribute(name))
        .map((name) => `${element.localName} ${name}=${element.getAttribute(name)}`));
    });
    assert.ok(colours.length > 10, `colours in the file: ${colours}`);
    const foreign = colours.filter((colour) => !/=(#[0-9a-f]{6}|none)$/i.test(colour));
    assert.deepEqual(foreign, [], 'every colour written out in the file');
    await runToItsEnd(page, 'kestrune');
    assertStayedHome(record);
    await page.close();
  });

  test('Kestrune: a fault the record names marks its pointer\'s arrow and is said', async () => {
    const { page, record } = await openPage('/', { viewport: { width: 375, height: 800 } });
    const text = await sourceText(page, 'kestrune');
    await runTo(page, 'kestrune', lineOf(text, /^\s*rtl::ReadLine\(\);/));
    // The stop's record as a stop at a fault hands it over: the pointer, the line, the words.
    const drawn = await page.evaluate((line) => {
      const picture = document.getElementById('kestrune-memory-picture').memoryPicture;
      picture.show({ ...picture.record, fault: { from: 'b', line, words: 'b points into a block given back' } });
      const svg = picture.element.querySelector('svg');
      return {
        faults: [...svg.querySelectorAll('[data-fault]')].map((arrow) => arrow.dataset.from),
        strokes: [...svg.querySelectorAll('[data-from]')].map((arrow) => getComputedStyle(arrow.querySelector('path')).stroke),
        label: svg.getAttribute('aria-label'),
      };
    }, 54);
    assert.deepEqual(drawn.faults, ['b'], 'b\'s arrow marked, and no other');
    assert.notEqual(drawn.strokes[0], drawn.strokes[1], 'the fault\'s arrow drawn apart from the others');
    assert.match(drawn.label, /b points into a block given back by Release \(dangling\) \(the fault at line 54: b points into a block given back\);/);
    await runToItsEnd(page, 'kestrune');
    assertStayedHome(record);
    await page.close();
  });
});

describe('A learner\'s shapes (picture-shapes)', () => {
  const open = async (context, viewport, prepare) => {
    if (!existsSync(join(VARIANTS, 'picture-shapes', 'kestrune-stepping.js'))) {
      context.skip('no picture-shapes build: Kestrune.cpp no longer has the text it changes');
      return null;
    }
    const opened = await openPage('/picture-shapes/', { viewport, prepare });
    const text = await sourceText(opened.page, 'kestrune');
    // The recursion's deepest call: five frames of Dive over DrawShapes and main.
    await runTo(opened.page, 'kestrune', lineOf(text, /^\s*return \*p;/));
    return { ...opened, drawing: await drawingOf(opened.page, 'kestrune') };
  };

  for (const scheme of ['light', 'forced']) {
    test(`1280 px, ${scheme}: frames left and heap right, the arrows between them straight, every head its own`, async (context) => {
      const opened = await open(context, { width: 1280, height: 900 },
        // Forced colours as the browser's own emulation sets them (puppeteer does not name the feature).
        async (page) => {
          if (scheme !== 'forced') return;
          const session = await page.createCDPSession();
          await session.send('Emulation.setEmulatedMedia', { features: [{ name: 'forced-colors', value: 'active' }] });
        });
      if (!opened) return;
      const { page, record, drawing } = opened;
      const frames = drawing.groups.filter((group) => group.name.startsWith('frame '));
      const heap = drawing.groups.find((group) => group.name === 'heap');
      assert.equal(frames.length, 7, 'five calls of Dive, DrawShapes and main');
      assert.ok(frames.every((frame) => frame.rect.right < heap.rect.left), 'the frames on the left, the heap on the right');
      // From the frames to the heap: out of its box, then one straight line.
      const across = drawing.arrows.filter((arrow) => arrow.start.x < heap.rect.left && arrow.end.x >= heap.rect.left);
      assert.ok(across.length >= 3, `arrows from the frames into the heap: ${across.map((arrow) => arrow.from)}`);
      const edge = Math.max(...frames.map((frame) => frame.rect.right));
      for (const arrow of across) {
        const off = bend(arrow, (point) => point.x > edge + 0.5);
        assert.ok(off < 1, `${arrow.from}'s arrow bends ${off.toFixed(1)} px between the frames and the heap`);
      }
      // Five frames each with a `p` to its own `a`: five arrows, their heads all apart (below).
      assert.equal(drawing.arrows.filter((arrow) => /^p( |$)/.test(arrow.from)).length, 5, 'an arrow from each frame\'s p');
      checkHeads(drawing, `1280 px ${scheme}`);
      if (scheme === 'forced') {
        const system = await page.evaluate(() => {
          const probe = document.createElement('span');
          document.body.append(probe);
          probe.style.color = 'LinkText';
          const link = getComputedStyle(probe).color;
          probe.remove();
          return link;
        });
        for (const arrow of drawing.arrows) assert.equal(arrow.stroke, system, `${arrow.from}'s arrow in the system's link colour`);
      }
      await runToItsEnd(page, 'kestrune');
      assertStayedHome(record);
      await page.close();
    });
  }

  test('1280 px: the list node to node, each node a Node box; arrows to a member, cells, one past the end, a literal', async (context) => {
    const opened = await open(context, { width: 1280, height: 900 });
    if (!opened) return;
    const { page, record, drawing } = opened;
    const boxed = await page.evaluate(() => document.getElementById('kestrune-memory-picture').memoryPicture.record.rows
      .some((row) => row.box !== undefined));
    if (!boxed) {
      context.skip('the model names no boxes yet (rows without `box`): the heap\'s objects are read as elements');
      await page.close();
      return;
    }
    const arrows = arrowsOf(drawing);
    // first → its node → the next → the last, whose next is null.
    const nodes = [arrows.first];
    while (nodes.length < 4 && arrows[`${nodes.at(-1)}.next`]) nodes.push(arrows[`${nodes.at(-1)}.next`]);
    assert.equal(nodes.length, 3, `the list from first: ${nodes}`);
    assert.deepEqual([arrows.second, arrows.third], nodes.slice(1), 'second and third point at the list\'s nodes');
    for (const node of nodes) {
      assert.match(node, /^heap\d+$/);
      assert.equal(drawing.boxes.find((box) => box.name === node)?.type, 'Node', `${node} a box of a Node`);
    }
    assert.equal(arrows[`${nodes[2]}.next`], undefined, 'no arrow from the last node\'s next');
    assert.match(drawing.boxes.find((box) => box.name === `${nodes[2]}.next`).text, /null/);
    const expected = { 'outer.inner.target': 'squares[10]', end: 'squares[end]', cell: 'grid[2][3]', pp: 'cell' };
    for (const [from, to] of Object.entries(expected)) assert.equal(arrows[from], to, `${from}'s arrow to ${to}`);
    assert.match(arrows.greeting, /^text\d+$/, 'greeting\'s arrow to its literal');
    assert.equal(drawing.boxes.find((box) => box.name === arrows.greeting)?.group, 'text', 'the literal in the group of text');
    // Each arrow ends on the box it names.
    for (const arrow of drawing.arrows) {
      const targets = drawing.boxes.filter((box) => box.name === arrow.to);
      assert.ok(targets.some(({ rect }) => rect.left - 1 <= arrow.end.x && arrow.end.x <= rect.right + 1 && rect.top - 1 <= arrow.end.y
        && arrow.end.y <= rect.bottom + 1), `${arrow.from}'s arrow ends on ${arrow.to}`);
    }
    checkHeads(drawing, 'the shapes');
    await runToItsEnd(page, 'kestrune');
    assertStayedHome(record);
    await page.close();
  });

  test('320 px: titles, names and types wrapped, none cut or past its box', async (context) => {
    const opened = await open(context, { width: 320, height: 800, isMobile: true, hasTouch: true });
    if (!opened) return;
    const { page, record, drawing } = opened;
    for (const text of drawing.texts) {
      assert.ok(text.rect.right <= text.holder.right + 0.5, `"${text.text}" runs ${(text.rect.right - text.holder.right).toFixed(1)}`
        + ' px past its box');
    }
    // Each frame's title whole, as the panel heads it.
    const titles = drawing.groups.filter((group) => group.name.startsWith('frame ')).map((group) => group.title);
    assert.deepEqual(titles, drawing.headings.filter((heading) => heading.startsWith('Variables of ')));
    const heap = drawing.groups.find((group) => group.name === 'heap');
    assert.equal(heap?.title, 'Heap blocks the program holds', 'the heap\'s title whole');
    // Each variable's type whole in its box (one of the boxes of that name: each call of Dive has its own `a`).
    const whole = (text, part) => text.replace(/\s/g, '').includes(part.replace(/\s/g, ''));
    for (const { name, type } of drawing.types.filter((each) => each.type && !/[.[]/.test(each.name))) {
      const boxes = drawing.boxes.filter((box) => box.name === name);
      assert.ok(boxes.some((box) => whole(box.text, type)), `${name}'s type "${type}" whole in ${boxes.map((box) => box.text)}`);
    }
    // Each call's p points at its a just above it: a short straight arrow, not one round the gutter.
    for (const arrow of drawing.arrows.filter((each) => each.from === 'p')) {
      assert.ok(bend(arrow) < 1, `p's arrow to its a bends ${bend(arrow).toFixed(1)} px`);
    }
    checkHeads(drawing, '320 px');
    await runToItsEnd(page, 'kestrune');
    assertStayedHome(record);
    await page.close();
  });
});
