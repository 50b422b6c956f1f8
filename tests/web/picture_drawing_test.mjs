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
import { VARIANTS, assertStayedHome, axeViolations, clickLine, openPage, runToItsEnd, waitFor } from './browser.mjs';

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
        dashed: !['none', ''].includes(getComputedStyle(box.querySelector(':scope > rect') ?? box).strokeDasharray),
        text: box.textContent,
        // Each line of its own words (not those of the boxes inside it).
        lines: [...box.querySelectorAll('text')].filter((text) => text.closest('[data-box]') === box).map((text) => text.textContent),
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
        titleLines: [...group.querySelectorAll(':scope > text')].map(rectOf),
        // The top of the first box in it.
        first: group.querySelector('[data-box] > rect, [data-box]')?.getBoundingClientRect().top ?? null,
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

// Each group's title inside the group, clear of its padding on either side
// (8 px) and above its first box.
function checkTitles(drawing, where) {
  for (const group of drawing.groups) {
    for (const line of group.titleLines) {
      assert.ok(line.left >= group.rect.left + 7.5 && line.right <= group.rect.right - 7.5,
        `${where}: a line of ${group.name}'s title, ${JSON.stringify(line)}, in the padding of ${JSON.stringify(group.rect)}`);
      if (group.first !== null) assert.ok(line.bottom <= group.first + 0.5, `${where}: ${group.name}'s title runs into its first box`);
    }
  }
}

// A pointer's box names its target on one line, unbroken, and no arrow runs
// through the words of a box but its own pointer's and its target's.
function checkNamesWhole(drawing, where) {
  const words = { freed: 'given back', unknown: 'outside' };
  for (const arrow of drawing.arrows) {
    const from = drawing.boxes.find((box) => box.name === arrow.from);
    const name = words[arrow.to] ?? arrow.to;
    assert.ok(from.lines.some((line) => line.includes(name)),
      `${where}: ${arrow.from}'s box names ${name} on one line: ${JSON.stringify(from.lines)}`);
  }
  for (const arrow of drawing.arrows) {
    const own = (box) => box.name === arrow.from || box.name === arrow.to || box.kin.includes(arrow.to) || arrow.from.startsWith(box.name);
    for (const text of drawing.texts) {
      const box = drawing.boxes.find((each) => each.lines.includes(text.text) && overlap(each.rect, text.rect));
      if (!box || own(box)) continue;
      const inside = arrow.along.find((point) => point.x > text.rect.left + 1 && point.x < text.rect.right - 1
        && point.y > text.rect.top + 2 && point.y < text.rect.bottom - 2);
      assert.equal(inside, undefined, `${where}: ${arrow.from}'s arrow runs through "${text.text}" of ${box.name}`);
    }
  }
}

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
        assert.ok(ghosts[0].dashed, 'the ghost\'s own edge dashed');
        // Its group titled as blocks given back, not as the heap.
        const freed = drawing.groups.find((group) => group.name === 'freed');
        assert.match(freed.title, /^Heap blocks given back/);
        assert.doesNotMatch(freed.title, /the program holds/);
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
    const literal = drawing.boxes.find((box) => box.name === arrows.greeting);
    assert.equal(literal?.group, 'text', 'the literal in the group of text');
    assert.match(literal.text, /read-only/, 'the literal\'s box says it is read-only');
    // Each arrow ends on the box it names.
    for (const arrow of drawing.arrows) {
      const targets = drawing.boxes.filter((box) => box.name === arrow.to);
      assert.ok(targets.some(({ rect }) => rect.left - 1 <= arrow.end.x && arrow.end.x <= rect.right + 1 && rect.top - 1 <= arrow.end.y
        && arrow.end.y <= rect.bottom + 1), `${arrow.from}'s arrow ends on ${arrow.to}`);
    }
    checkHeads(drawing, 'the shapes');
    checkTitles(drawing, '1280 px');
    checkNamesWhole(drawing, '1280 px');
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
    checkTitles(drawing, '320 px');
    checkNamesWhole(drawing, '320 px');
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

// The whole of a picture, however large: the page scrolled over it a screen
// at a time (and its view sideways, where it is wider than its column),
// each box and arrow made near the screen gathered as it comes, in the
// picture's own coordinates (the same wherever it is scrolled to). Each
// box: its name, type, group and rectangle; each arrow: its ends and its
// points' leftmost and rightmost x; the picture's size, its column's and
// whether the page or the view scrolls sideways.
function wholeDrawingOf(page, program) {
  return page.evaluate(async (program) => {
    const picture = document.getElementById(`${program}-memory-picture`);
    const svg = picture.querySelector('svg[data-memory-picture]');
    const view = picture.querySelector('.memory-picture-view') ?? svg.parentElement;
    // Two frames: the page's scroll seen by the picture and what came near made.
    const frames = () => new Promise((done) => requestAnimationFrame(() => requestAnimationFrame(done)));
    const width = Number(svg.getAttribute('width'));
    const height = Number(svg.getAttribute('height'));
    const boxes = new Map();
    const arrows = new Map();
    const gather = () => {
      const origin = svg.getBoundingClientRect();
      const scale = origin.width / width;
      const inPicture = (element) => {
        const { left, top, right, bottom } = element.getBoundingClientRect();
        return { left: (left - origin.left) / scale, top: (top - origin.top) / scale, right: (right - origin.left) / scale,
          bottom: (bottom - origin.top) / scale };
      };
      for (const box of svg.querySelectorAll('[data-box]')) {
        const rect = inPicture(box.querySelector(':scope > rect') ?? box);
        boxes.set(`${box.dataset.box}@${Math.round(rect.top)}`, {
          name: box.dataset.box, type: box.dataset.type ?? null, rect,
          group: box.closest('[data-group]')?.dataset.group ?? (box.closest('[data-depth]') ? 'local' : null),
        });
      }
      for (const arrow of svg.querySelectorAll('[data-from]')) {
        const line = arrow.querySelector('path');
        const length = line.getTotalLength();
        const along = Array.from({ length: 21 }, (_, index) => line.getPointAtLength((length * index) / 20));
        arrows.set(`${arrow.dataset.from}@${Math.round(along[0].y)}`, {
          from: arrow.dataset.from, to: arrow.dataset.to,
          start: { x: along[0].x, y: along[0].y }, end: { x: along[20].x, y: along[20].y },
          least: Math.min(...along.map((point) => point.x)), most: Math.max(...along.map((point) => point.x)),
        });
      }
    };
    const top = svg.getBoundingClientRect().top + window.scrollY;
    for (let y = 0; y < height; y += Math.floor(window.innerHeight * 0.8)) {
      for (let x = 0; ; x += Math.floor(view.clientWidth * 0.8)) {
        window.scrollTo(0, top + y);
        view.scrollLeft = x;
        await frames();
        gather();
        if (x + view.clientWidth >= view.scrollWidth) break;
      }
    }
    view.scrollLeft = 0;
    return {
      width, height, boxes: [...boxes.values()], arrows: [...arrows.values()],
      column: view.clientWidth, shown: svg.getBoundingClientRect().width,
      viewScrolls: view.scrollWidth > view.clientWidth + 1,
      viewKeyboard: view.tabIndex === 0,
      pageScrolls: document.documentElement.scrollWidth > document.documentElement.clientWidth + 1,
    };
  }, program);
}

const onBox = (point, rect) => rect.left - 1 <= point.x && point.x <= rect.right + 1 && rect.top - 1 <= point.y && point.y <= rect.bottom + 1;
const middle = (rect) => (rect.left + rect.right) / 2;

// Every box has its width, every arrow is inside the picture and ends on a box of the name it points to.
function checkWhole(drawing, where) {
  assert.ok(drawing.boxes.length > 0, `${where}: boxes drawn`);
  for (const box of drawing.boxes) {
    assert.ok(box.rect.right - box.rect.left > 4, `${where}: ${box.name} is ${box.rect.right - box.rect.left} px wide`);
  }
  for (const arrow of drawing.arrows) {
    assert.ok(arrow.least >= 0 && arrow.most <= drawing.width, `${where}: ${arrow.from}'s arrow runs from x ${arrow.least} to ${arrow.most}`);
    const targets = drawing.boxes.filter((box) => box.name === arrow.to);
    assert.ok(targets.some((box) => onBox(arrow.end, box.rect)), `${where}: ${arrow.from}'s arrow ends at ${JSON.stringify(arrow.end)}, `
      + `not on ${arrow.to} (${JSON.stringify(targets.map((box) => box.rect))})`);
  }
}

// Runs a learner's variant on to the first line after the loop that starts at `loop`.
async function openAfterLoop(context, variant, width, loop) {
  if (!existsSync(join(VARIANTS, variant, 'kestrune-stepping.js'))) {
    context.skip(`no ${variant} build: Kestrune.cpp no longer has the text it changes`);
    return null;
  }
  const opened = await openPage(`/${variant}/`, { viewport: { width, height: 800, ...(width < 400 ? { isMobile: true, hasTouch: true } : {}) } });
  const text = await sourceText(opened.page, 'kestrune');
  const lines = text.split('\n');
  const start = lines.findIndex((each) => loop.test(each));
  let depth = 0;
  let after = start;
  for (let index = start; index < lines.length; index += 1) {
    depth += (lines[index].match(/\{/g) ?? []).length - (lines[index].match(/\}/g) ?? []).length;
    if (depth === 0) {
      after = index + 2;
      break;
    }
  }
  while (!/\S/.test(lines[after - 1].replace(/\/\/.*$/, ''))) after += 1;
  await runTo(opened.page, 'kestrune', after);
  return opened;
}

describe('Structures at any size, laid out by their links', () => {
  for (const width of [375, 1280]) {
    test(`a list of 1,000 nodes at ${width} px: every node drawn, in link order, every arrow on its node`, async (context) => {
      const opened = await openAfterLoop(context, 'list-of-1000', width, /^\s*for \(TInt16 n = /);
      if (!opened) return;
      const { page, record } = opened;
      const drawing = await wholeDrawingOf(page, 'kestrune');
      checkWhole(drawing, `${width} px`);
      const nodes = drawing.boxes.filter((box) => box.group === 'heap' && /^heap\d+$/.test(box.name));
      assert.equal(nodes.length, 1000, 'a box for each node');
      assert.ok(nodes.every((node) => node.type === 'Node'), 'each a Node');
      // From `list` along each next: every node once, each under the one before.
      const arrows = arrowsOf(drawing);
      const byName = new Map(nodes.map((node) => [node.name, node]));
      const chain = [byName.get(arrows.list)];
      while (chain.length <= 1000 && arrows[`${chain.at(-1)?.name}.next`]) chain.push(byName.get(arrows[`${chain.at(-1).name}.next`]));
      assert.equal(chain.length, 1000, 'the list from list to its last node');
      assert.equal(new Set(chain).size, 1000);
      for (const [index, node] of chain.entries()) {
        if (index > 0) assert.ok(node.rect.top > chain[index - 1].rect.bottom, `${node.name} under ${chain[index - 1].name}, the node before it`);
      }
      assert.equal(drawing.pageScrolls, false, 'the page does not scroll sideways');
      assert.equal(drawing.viewScrolls, false, 'nor the picture');
      // The panel has a row for each node, its words there for a screen reader, made whole or not.
      const rows = await page.$$eval('#kestrune-memory li[data-name]', (items) => items.filter((item) => /^heap\d+$/.test(item.dataset.name))
        .map((item) => ({ name: item.dataset.name, text: item.textContent })));
      assert.equal(rows.length, 1000, 'a row for each node');
      for (const { name, text } of rows) assert.match(text, new RegExp(`^${name} Node .*value`), `${name}'s row says what it is`);
      // A link to the last node's row brings the keyboard to it.
      const last = chain.at(-1).name;
      await page.$eval(`#kestrune-memory li[data-name="${chain.at(-2).name}"]`, (item) => item.focus());
      await page.$eval(`#kestrune-memory li[data-name="${chain.at(-2).name}"] a`, (link) => link.click());
      await waitFor(`${last}'s row to have the keyboard`, () => page.evaluate(() => document.activeElement?.dataset.name),
        (name) => name === last);
      await runToItsEnd(page, 'kestrune');
      assertStayedHome(record);
      await page.close();
    });

    test(`a tree of 15 nodes at ${width} px: each node's children below it, the left one left of it, the right one right`,
      async (context) => {
        const opened = await openAfterLoop(context, 'tree-of-15', width, /^\s*for \(int step = /);
        if (!opened) return;
        const { page, record } = opened;
        const drawing = await wholeDrawingOf(page, 'kestrune');
        checkWhole(drawing, `${width} px`);
        const nodes = new Map(drawing.boxes.filter((box) => box.type === 'Tree').map((box) => [box.name, box]));
        assert.equal(nodes.size, 15, 'a box for each node');
        const links = drawing.arrows.filter((arrow) => /\.(left|right)$/.test(arrow.from));
        assert.equal(links.length, 14, 'an arrow for each link');
        for (const arrow of links) {
          const [parent, side] = arrow.from.split('.');
          const [above, below] = [nodes.get(parent), nodes.get(arrow.to)];
          const where = `${arrow.from} → ${arrow.to}`;
          assert.ok(below.rect.top > above.rect.bottom, `${where}: the child below its node`);
          if (side === 'left') assert.ok(middle(below.rect) < middle(above.rect), `${where}: the left child left of its node`);
          else assert.ok(middle(below.rect) > middle(above.rect), `${where}: the right child right of its node`);
        }
        // The root, pointed at by root, is above every other node.
        const root = nodes.get(arrowsOf(drawing).root);
        assert.ok([...nodes.values()].every((node) => node === root || node.rect.top > root.rect.bottom), 'the root on top');
        assert.equal(drawing.pageScrolls, false, 'the page does not scroll sideways');
        if (width === 1280) {
          assert.equal(drawing.viewScrolls, false, 'the tree fits the picture\'s column');
          assert.ok(Math.abs(drawing.shown - drawing.width) < 0.5, `at its usual scale: ${drawing.width} px drawn ${drawing.shown} px wide`);
        } else {
          assert.equal(drawing.viewKeyboard, drawing.viewScrolls, 'a picture that scrolls sideways is one Tab stop, to scroll by keys');
          assert.deepEqual(await axeViolations(page), [], 'axe-core on the tree wider than a phone');
        }
        await runToItsEnd(page, 'kestrune');
        assertStayedHome(record);
        await page.close();
      });
  }

  test('a doubly linked list at 1280 px: a chain from head along next, not a tree, each arrow back on its node', async (context) => {
    const opened = await openAfterLoop(context, 'list-both-ways', 1280, /^\s*for \(int value = 1;/);
    if (!opened) return;
    const { page, record } = opened;
    const drawing = await wholeDrawingOf(page, 'kestrune');
    checkWhole(drawing, 'the doubly linked list');
    const nodes = new Map(drawing.boxes.filter((box) => box.type === 'Twin').map((box) => [box.name, box]));
    assert.equal(nodes.size, 5, 'a box for each node');
    const arrows = arrowsOf(drawing);
    const chain = [arrows.head];
    while (chain.length <= 5 && arrows[`${chain.at(-1)}.next`]) chain.push(arrows[`${chain.at(-1)}.next`]);
    assert.equal(chain.length, 5, `from head along next: ${chain}`);
    assert.equal(chain.at(-1), arrows.tail, 'to tail');
    for (const [index, name] of chain.entries()) {
      if (index > 0) assert.ok(nodes.get(name).rect.top > nodes.get(chain[index - 1]).rect.bottom, `${name} under the node before it`);
      if (index > 0) assert.equal(arrows[`${name}.prev`], chain[index - 1], `${name}'s prev`);
    }
    await runToItsEnd(page, 'kestrune');
    assertStayedHome(record);
    await page.close();
  });

  test('a tree of 500 nodes at 1280 px: every node drawn, each child below its node and to its side, the picture scrolling sideways',
    async (context) => {
      const opened = await openAfterLoop(context, 'tree-of-500', 1280, /^\s*for \(int step = /);
      if (!opened) return;
      const { page, record } = opened;
      const drawing = await wholeDrawingOf(page, 'kestrune');
      checkWhole(drawing, 'the tree of 500');
      const nodes = new Map(drawing.boxes.filter((box) => box.type === 'Tree').map((box) => [box.name, box]));
      assert.equal(nodes.size, 500, 'a box for each node');
      const links = drawing.arrows.filter((arrow) => /\.(left|right)$/.test(arrow.from));
      assert.equal(links.length, 499, 'an arrow for each link');
      for (const arrow of links) {
        const [parent, side] = arrow.from.split('.');
        const [above, below] = [nodes.get(parent), nodes.get(arrow.to)];
        assert.ok(below.rect.top > above.rect.bottom, `${arrow.from}: the child below its node`);
        assert.ok(side === 'left' ? middle(below.rect) < middle(above.rect) : middle(below.rect) > middle(above.rect), `${arrow.from}: to its side`);
      }
      assert.equal(drawing.pageScrolls, false, 'the page does not scroll sideways');
      assert.ok(drawing.viewScrolls && drawing.viewKeyboard, 'the picture does, by keys too');
      await runToItsEnd(page, 'kestrune');
      assertStayedHome(record);
      await page.close();
    });

  for (const width of [375, 1280]) {
    test(`${width} px: an array of pointers, each cell naming its target whole, its arrow through no cell's words`, async (context) => {
      if (!existsSync(join(VARIANTS, 'picture-edges', 'kestrune-stepping.js'))) {
        context.skip('no picture-edges build: Kestrune.cpp no longer has the text it changes');
        return;
      }
      const { page, record } = await openPage('/picture-edges/', { viewport: { width, height: 900 } });
      const text = await sourceText(page, 'kestrune');
      await runTo(page, 'kestrune', lineOf(text, /^\s*a = 45;/));
      const drawing = await drawingOf(page, 'kestrune');
      assert.deepEqual(arrowsOf(drawing), { 'picks[0]': 'marks[4]', 'picks[1]': 'marks[0]', 'picks[2]': 'marks[1]' });
      checkNamesWhole(drawing, `${width} px`);
      checkHeads(drawing, `${width} px`);
      await runToItsEnd(page, 'kestrune');
      assertStayedHome(record);
      await page.close();
    });
  }

  test('a fold: every element of an array of five in a cell or a fold, each fold narrower than any cell', async (context) => {
    if (!existsSync(join(VARIANTS, 'picture-edges', 'kestrune-stepping.js'))) {
      context.skip('no picture-edges build: Kestrune.cpp no longer has the text it changes');
      return;
    }
    const { page, record } = await openPage('/picture-edges/', { viewport: { width: 1280, height: 900 } });
    const text = await sourceText(page, 'kestrune');
    await runTo(page, 'kestrune', lineOf(text, /^\s*a = 45;/));
    const cells = await page.evaluate(() => {
      const svg = document.querySelector('#kestrune-memory-picture svg[data-memory-picture]');
      const widthOf = (element) => element.querySelector(':scope > rect').getBoundingClientRect().width;
      return {
        shown: [...svg.querySelectorAll('[data-box^="marks["]')].map((cell) => ({ name: cell.dataset.box, width: widthOf(cell) })),
        folds: [...svg.querySelectorAll('[data-box="marks"] [data-fold]')].map((fold) => ({ range: fold.dataset.fold, width: widthOf(fold) })),
      };
    });
    const covered = new Set(cells.shown.map((cell) => Number(cell.name.match(/\[(\d+)\]$/)[1])));
    for (const { range } of cells.folds) {
      const [first, last] = range.match(/\d+/g).map(Number);
      for (let index = first; index <= last; index += 1) covered.add(index);
    }
    assert.deepEqual([...covered].sort(), [0, 1, 2, 3, 4], `each element shown or folded: ${JSON.stringify(cells)}`);
    const narrowest = Math.min(...cells.shown.map((cell) => cell.width));
    for (const fold of cells.folds) assert.ok(fold.width < narrowest, `the fold ${fold.range} is ${fold.width} px wide, a cell ${narrowest}`);
    await runToItsEnd(page, 'kestrune');
    assertStayedHome(record);
    await page.close();
  });
});

// Each element of a drawing as one line: its tag, its attributes but the
// place a moved box's parts have (y, cy, transform), its own text, and its
// rectangle in the picture's units; a box's wrapper, there only to move it,
// left out. Two drawings that show the same read the same.
function drawnAs(svg) {
  const origin = svg.getBoundingClientRect();
  const scale = origin.width / Number(svg.getAttribute('width'));
  const lines = [];
  const walk = (element) => {
    const names = element.getAttributeNames();
    const mover = element.tagName === 'g' && names.length === 1 && names[0] === 'transform';
    if (!mover) {
      const { left, top, width, height } = element.getBoundingClientRect();
      // One not drawn (a tooltip) has no rectangle of its own.
      const rect = width === 0 && height === 0 ? 'none'
        : [left - origin.left, top - origin.top, width, height].map((each) => (each / scale).toFixed(1)).join(' ');
      const attributes = names.filter((name) => !['y', 'cy', 'transform'].includes(name)).sort()
        .map((name) => `${name}=${element.getAttribute(name)}`);
      const own = [...element.childNodes].filter((node) => node.nodeType === Node.TEXT_NODE).map((node) => node.data).join('');
      lines.push(`${element.tagName} ${attributes.join(' ')} "${own}" @ ${rect}`);
    }
    for (const child of element.children) walk(child);
  };
  walk(svg);
  return lines;
}

describe('Stop after stop', () => {
  // Each: the page, where it starts, how many Steps from there, the viewport
  // (tall enough that a picture of many boxes has all of them made).
  const stretches = [
    { name: 'Kestrune\'s fill loop and the block given back', path: '/', start: /^\s*\(\*block\)\[i\] = /, steps: 6, ends: /^\s*rtl::ReadLine\(\);/ },
    { name: 'a list of 50 growing node by node', path: '/list-of-50/', variant: 'list-of-50', start: /^\s*list = new Node\{n, list\};/, steps: 10 },
    { name: 'a tree of 15 growing through its recursion', path: '/tree-of-15/', variant: 'tree-of-15', start: /^\s*root = Insert\(root, key\);/, steps: 14 },
    { name: 'picture-shapes: its recursion and its nodes given back', path: '/picture-shapes/', variant: 'picture-shapes', start: /^\s*return \*p;/, steps: 12 },
  ];
  for (const { name, path, variant, start, steps, ends } of stretches) {
    test(`${name}: the picture shows at each stop what a picture drawn for that stop alone shows`, async (context) => {
      if (variant && !existsSync(join(VARIANTS, variant, 'kestrune-stepping.js'))) {
        context.skip(`no ${variant} build: Kestrune.cpp no longer has the text it changes`);
        return;
      }
      const { page, record } = await openPage(path, { viewport: { width: 1280, height: 6000 } });
      const text = await sourceText(page, 'kestrune');
      await runTo(page, 'kestrune', lineOf(text, start));
      const compare = () => page.evaluate(() => new Promise((done) => {
        // Two frames: what came near the screen made.
        requestAnimationFrame(() => requestAnimationFrame(() => {
          const picture = document.getElementById('kestrune-memory-picture').memoryPicture;
          const shown = picture.element.querySelector('svg[data-memory-picture]');
          const alone = picture.constructor.draw(picture.record, { width: picture.drawnWidth, program: picture.name });
          shown.after(alone);
          const [now, whole] = [shown, alone].map((svg) => (window.drawnAs)(svg));
          alone.remove();
          done({ stop: picture.record.number, now, whole });
        }));
      }));
      await page.evaluate(`window.drawnAs = ${drawnAs.toString()}`);
      const stopsSeen = [];
      for (let step = 0; step <= steps; step += 1) {
        if (step > 0) await stepOnce(page, 'kestrune');
        const { stop, now, whole } = await compare();
        stopsSeen.push(stop);
        assert.deepEqual(now, whole, `stop ${stop}: the picture as a picture drawn for it alone`);
      }
      if (ends) {
        await runTo(page, 'kestrune', lineOf(text, ends));
        const { stop, now, whole } = await compare();
        assert.deepEqual(now, whole, `stop ${stop}, the block given back: the picture as a picture drawn for it alone`);
      }
      assert.equal(new Set(stopsSeen).size, steps + 1, `a stop at each Step: ${stopsSeen}`);
      await runToItsEnd(page, 'kestrune');
      assertStayedHome(record);
      await page.close();
    });
  }
});
