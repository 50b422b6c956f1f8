// The picture of memory at a stop, as a learner meets it: each arrow against
// its pointer's row in the memory panel (data-target), or a structure's
// member's part of its row, drawn from inside the pointer's box to the box of
// what it points at, crossing no other box; the
// frames on the call stack, the innermost on top; null, a block given back
// and an address outside everything; the marks of what changed; the same
// stop as the panel when one is looked at again; a click on a box; the saved
// file; and every program stepped from its start to its end, the picture
// drawn just after each line it writes (its figure in docs/, made by the same
// drawing code).
import { describe, test } from 'node:test';
import assert from 'node:assert/strict';
import { existsSync, readFileSync } from 'node:fs';
import { dirname, join } from 'node:path';
import { fileURLToPath } from 'node:url';
import {
  PROGRAMS, VARIANTS, assertStayedHome, clickLine, layerOf, openPage, runToItsEnd, screenshot, statusOf, waitFor,
  waitForStatus,
} from './browser.mjs';
import { figureOf } from '../../web/memory_figures.mjs';

const ROOT = join(dirname(fileURLToPath(import.meta.url)), '..', '..');

const lineOf = (text, pattern) => text.split('\n').findIndex((line) => pattern.test(line)) + 1;
// The first line after `line` that holds code.
const codeAfter = (text, line) => line + text.split('\n').slice(line)
  .findIndex((each) => each.replace(/\/\/.*$/, '').trim().replace(/^[{}]+$/, '') !== '') + 1;
const sourceText = (page, program) => page.evaluate((program) => window.programSources[program].text, program);

// What the picture and the panel show, in the page's own coordinates: each
// row of the panel; each pointer among a structure's members as its row says
// it (data-member, data-target); each box's rectangle; each arrow's ends and points along
// its line (getPointAtLength through getScreenCTM); the frames; the picture's
// text and its width beside its column's.
function pictureOf(page, program) {
  return page.evaluate((program) => {
    const svg = document.querySelector(`#${program}-heading`).closest('section').querySelector('svg[data-memory-picture]');
    const rectOf = (element) => {
      const { left, top, right, bottom } = element.getBoundingClientRect();
      return { left, top, right, bottom };
    };
    const pointAt = (path, length) => {
      const point = path.getPointAtLength(length).matrixTransform(path.getScreenCTM());
      return { x: point.x, y: point.y };
    };
    const rows = [...document.querySelectorAll(`#${program}-memory li[data-name]`)].map((row) => ({
      name: row.dataset.name,
      target: row.dataset.target,
      marked: row.classList.contains('fresh') || row.querySelector('.bytes mark') !== null,
    }));
    const members = [...document.querySelectorAll(`#${program}-memory li[data-name] [data-member]`)].map((member) => ({
      name: member.dataset.member, target: member.dataset.target,
    }));
    const boxes = [...svg.querySelectorAll('[data-box]')].map((box) => ({
      name: box.dataset.box,
      rect: rectOf(box),
      changed: box.dataset.changed ?? null,
      frame: box.closest('[data-depth]')?.dataset.depth ?? null,
      // The boxes it holds or is held by: an arrow to a cell may cross its block.
      kin: [...svg.querySelectorAll('[data-box]')].filter((other) => other !== box && (other.contains(box) || box.contains(other)))
        .map((other) => other.dataset.box),
    }));
    const arrows = [...svg.querySelectorAll('[data-from]')].map((arrow) => {
      const line = arrow.querySelector('path');
      const length = line.getTotalLength();
      return {
        from: arrow.dataset.from,
        to: arrow.dataset.to,
        start: pointAt(line, 0),
        end: pointAt(line, length),
        along: Array.from({ length: 41 }, (_, index) => pointAt(line, (length * index) / 40)),
      };
    });
    const frames = [...svg.querySelectorAll('[data-depth]')].map((frame) => ({
      name: frame.dataset.frame, depth: Number(frame.dataset.depth), rect: rectOf(frame),
    }));
    return {
      rows, members, boxes, arrows, frames,
      label: svg.getAttribute('aria-label'),
      role: svg.getAttribute('role'),
      width: svg.getBoundingClientRect().width,
      column: svg.parentElement.getBoundingClientRect().width,
      stop: Number(document.querySelector(`#${program}-stops [aria-current="true"]`)?.textContent.match(/^\d+/)?.[0]
        ?? document.querySelector(`#${program}-stops [aria-current="true"]`)?.value),
      status: document.getElementById(`${program}-status`).textContent,
    };
  }, program);
}

const inside = (point, rect, slack = 0.5) => point.x >= rect.left - slack && point.x <= rect.right + slack &&
  point.y >= rect.top - slack && point.y <= rect.bottom + slack;
const strictlyInside = (point, rect) => point.x > rect.left + 1 && point.x < rect.right - 1 &&
  point.y > rect.top + 1 && point.y < rect.bottom - 1;

// What every picture must be: a box for each row of the panel; an arrow for
// each pointer that is not null, a row or a structure's member, to the target
// its row says, from inside its box to on or inside its target's, through no
// other box, and no arrow but those; boxes marked changed or new as the panel
// marks their rows; no wider than its column.
function checkPicture(picture, where) {
  assert.equal(picture.role, 'img', `${where}: the picture is one image`);
  assert.ok(picture.width <= picture.column + 0.5, `${where}: ${picture.width} px wide in a column of ${picture.column}`);
  const boxes = new Map();
  for (const box of picture.boxes) boxes.set(box.name, [...(boxes.get(box.name) ?? []), box]);
  for (const row of picture.rows) {
    const [box] = boxes.get(row.name) ?? [];
    assert.ok(box, `${where}: a box for ${row.name}`);
    assert.equal(box.changed !== null, row.marked, `${where}: ${row.name}'s box marked as its row is`);
  }
  for (const row of [...picture.rows, ...picture.members]) {
    const [box] = boxes.get(row.name) ?? [];
    assert.ok(box, `${where}: a box for ${row.name}`);
    const arrows = picture.arrows.filter((arrow) => arrow.from === row.name);
    if (row.target === undefined || row.target === 'null') {
      assert.deepEqual(arrows, [], `${where}: no arrow from ${row.name}`);
      continue;
    }
    assert.equal(arrows.length, 1, `${where}: one arrow from ${row.name}`);
    const [arrow] = arrows;
    assert.equal(arrow.to, row.target, `${where}: ${row.name}'s arrow goes where its row says`);
    assert.ok(inside(arrow.start, box.rect), `${where}: ${row.name}'s arrow starts at ${JSON.stringify(arrow.start)}, `
      + `inside its box ${JSON.stringify(box.rect)}`);
    const targets = boxes.get(arrow.to) ?? [];
    assert.ok(targets.some((target) => inside(arrow.end, target.rect)), `${where}: ${row.name}'s arrow ends at `
      + `${JSON.stringify(arrow.end)}, on ${arrow.to}: ${JSON.stringify(targets.map((target) => target.rect))}`);
    // On its way it crosses no box but its own, its target and those that hold them.
    const own = new Set([row.name, arrow.to, ...box.kin, ...targets.flatMap((target) => target.kin)]);
    for (const other of picture.boxes.filter((each) => !own.has(each.name))) {
      const crossing = arrow.along.find((point) => strictlyInside(point, other.rect));
      assert.equal(crossing, undefined, `${where}: ${row.name}'s arrow runs through ${other.name} at ${JSON.stringify(crossing)}`);
    }
  }
  const pointers = [...picture.rows, ...picture.members].filter((row) => row.target !== undefined && row.target !== 'null');
  for (const arrow of picture.arrows) {
    assert.ok(pointers.some((row) => row.name === arrow.from), `${where}: an arrow from ${arrow.from}, no pointer the panel shows`);
  }
  // No two boxes overlap, but a box and those it holds.
  for (const [index, box] of picture.boxes.entries()) {
    for (const other of picture.boxes.slice(index + 1)) {
      if (box.kin.includes(other.name)) continue;
      const overlap = Math.min(box.rect.right, other.rect.right) - Math.max(box.rect.left, other.rect.left) > 1 &&
        Math.min(box.rect.bottom, other.rect.bottom) - Math.max(box.rect.top, other.rect.top) > 1;
      assert.ok(!overlap, `${where}: ${box.name} and ${other.name} overlap`);
    }
  }
}

// Runs the program on to `line` (a click on it in the source) and gives the picture there.
async function runTo(page, program, line) {
  await clickLine(page, program, line);
  await waitFor(`${program} to stop at line ${line}`, () => page.$eval(`#${program}-status`, (status) => status.textContent),
    (status) => status.startsWith(`${program[0].toUpperCase()}${program.slice(1)} stopped at line ${line}:`));
  return pictureOf(page, program);
}

const arrowsOf = (picture) => Object.fromEntries(picture.arrows.map((arrow) => [arrow.from, arrow.to]));
const changedOf = (picture) => picture.boxes.filter((box) => box.changed).map((box) => `${box.name}:${box.changed}`).sort();

describe('The picture of memory', () => {
  test('Kestrune: b to a, the store through b marked, b into the block, then into the block given back', async () => {
    const { page, record } = await openPage('/', { viewport: { width: 1280, height: 900 } });
    const text = await sourceText(page, 'kestrune');
    const at = (pattern) => codeAfter(text, lineOf(text, pattern));
    const stops = [
      { line: lineOf(text, /^\s*a = 45;/), arrows: {}, said: /: b is null; block is null\.$/ },
      { line: at(/^\s*b = &a;/), arrows: { b: 'a' }, said: /: b points to a; block is null\.$/ },
      { line: at(/^\s*\*b = 90;/), arrows: { b: 'a' }, changed: ['a:changed'] },
      // Run on past the loop's 2,000 stops: only the stop it ends at is drawn.
      { line: at(/^\s*b = &\(\*block\)\[0\];/), arrows: { b: 'heap1[0]', block: 'heap1' }, drawnOnce: true,
        said: /: b points to element 0 of heap block 1; block points to heap block 1\.$/ },
      { line: at(/rtl::Release\(/), arrows: { b: 'freed', block: 'freed' },
        said: /: b points into a block given back by Release \(dangling\); block points into a block given back by Release \(dangling\)\.$/ },
    ];
    let previous = 0;
    for (const { line, arrows, changed, said, drawnOnce } of stops) {
      // The line before the one looked at, so that what changed is the work of one line.
      if (changed) await runTo(page, 'kestrune', lineOf(text, /^\s*\*b = 90;/));
      await page.evaluate(() => {
        window.drawn = 0;
        // The stepping code's exports, one object once the first Step has fetched it.
        const { MemoryPicture } = window.steppingCode;
        const { draw } = MemoryPicture;
        MemoryPicture.draw = (...those) => {
          window.drawn += 1;
          return draw.apply(MemoryPicture, those);
        };
        window.undrawn = () => { MemoryPicture.draw = draw; };
      }).catch(() => {});
      const picture = await runTo(page, 'kestrune', line);
      const where = `line ${line}`;
      if (drawnOnce) assert.equal(await page.evaluate(() => window.drawn), 1, `${where}: the stops on the way not drawn`);
      await page.evaluate(() => window.undrawn?.());
      checkPicture(picture, where);
      assert.deepEqual(arrowsOf(picture), arrows, `${where}: the arrows`);
      if (changed) assert.deepEqual(changedOf(picture), changed, `${where}: the boxes marked`);
      if (said) assert.match(picture.label, said, `${where}: what the picture says`);
      assert.match(picture.label, new RegExp(`^Kestrune's memory at stop ${picture.stop}, line ${line}: `));
      assert.ok(picture.stop > previous);
      previous = picture.stop;
    }
    // A block given back is drawn as its ghost, and said so.
    const ghost = await page.$eval('#kestrune-memory-picture [data-box="freed"]', (box) => box.textContent);
    assert.match(ghost, /heap block 1, 2000 bytes, given back by Release: dangling/);
    // Looking back at a stop: the picture shows it, as the panel does.
    await page.click('#kestrune-stops li:nth-child(2) button');
    const back = await pictureOf(page, 'kestrune');
    assert.equal(back.stop, 2);
    assert.match(back.label, /^Kestrune's memory at stop 2, /);
    checkPicture(back, 'stop 2 looked at again');
    // A click on a box brings the keyboard to its row.
    await page.click('#kestrune-memory-picture [data-box="a"] rect');
    assert.equal(await page.evaluate(() => document.activeElement?.dataset.name), 'a');
    await runToItsEnd(page, 'kestrune');
    assertStayedHome(record);
    await page.close();
  });

  test('Moravane: a handle outside everything; its array on the heap, reached by the pointer the array holds', async () => {
    const { page, record } = await openPage('/', { viewport: { width: 375, height: 800, isMobile: true, hasTouch: true } });
    const text = await sourceText(page, 'moravane');
    const outside = 'handle points outside the program\'s variables and heap blocks';
    const picture = await runTo(page, 'moravane', at(text, /RtlMoveMemory\(&b, array\.ElementAddress\(0\), 2\)/));
    checkPicture(picture, 'after the copy from the array');
    const block = picture.boxes.map((box) => box.name).find((name) => /^heap\d+$/.test(name));
    assert.ok(block, 'the array\'s block drawn');
    assert.deepEqual(arrowsOf(picture), { 'array.elements_': `${block}[0]`, handle: 'unknown' });
    // After what the program-level descriptor of its second file points at.
    assert.ok(picture.label.endsWith(`; array.elements_ points to element 0 of heap block ${block.slice(4)}; ${outside}.`),
      picture.label);
    // A click on the member's box brings the keyboard to the member's own item, inside its structure's row.
    await page.click('#moravane-memory-picture [data-box="array.elements_"] rect');
    assert.equal(await page.evaluate(() => document.activeElement?.dataset.name), 'array.elements_',
      'a click on array.elements_\'s box brings the keyboard to its item in the panel');
    await checkSaved(page, picture, 'moravane');
    // Erase gives the block back and nulls the pointer: no arrow from it.
    const erased = await runTo(page, 'moravane', lineOf(text, /^\s*handle = GetStdHandle\(kStdInputHandle\);/));
    checkPicture(erased, 'after the erase');
    assert.deepEqual(erased.members, [{ name: 'array.elements_', target: 'null' }]);
    assert.deepEqual(arrowsOf(erased), { handle: 'unknown' });
    assert.ok(erased.label.endsWith(`; array.elements_ is null; ${outside}.`), erased.label);
    await runToItsEnd(page, 'moravane');
    assertStayedHome(record);
    await page.close();
  });

  test('calls-function: both frames, the callee on top, its pointer into its caller\'s frame', async (context) => {
    if (!existsSync(join(VARIANTS, 'calls-function'))) {
      context.skip('no calls-function build: Kestrune.cpp no longer has the text it changes');
      return;
    }
    const { page, record } = await openPage('/calls-function/', { viewport: { width: 375, height: 800, isMobile: true, hasTouch: true } });
    const text = await sourceText(page, 'kestrune');
    // A line of the function chosen before the function has run: the program runs on into it.
    const store = lineOf(text, /^\s*\*target = value;/);
    await runTo(page, 'kestrune', store);
    const picture = await pictureOf(page, 'kestrune');
    checkPicture(picture, 'in StoreThrough');
    assert.deepEqual(picture.frames.map(({ name, depth }) => [name, depth]), [['StoreThrough', 0], ['main', 1]]);
    assert.ok(picture.frames[0].rect.bottom <= picture.frames[1].rect.top, 'the innermost frame on top');
    const frameOf = (name) => picture.boxes.find((box) => box.name === name)?.frame;
    assert.deepEqual([frameOf('target'), frameOf('a'), frameOf('b')], ['0', '1', '1']);
    assert.deepEqual(arrowsOf(picture), { target: 'a', b: 'a' });
    assert.match(picture.label, /: target points to a; b points to a; block is null\.$/);
    const headings = await page.$$eval('#kestrune-memory h4', (each) => each.map((heading) => heading.textContent));
    const call = lineOf(text, /^\s*StoreThrough\(&a, 90\);/);
    assert.deepEqual(headings, [`Variables of StoreThrough, called from line ${call}`, 'Variables of main']);
    await runToItsEnd(page, 'kestrune');
    assertStayedHome(record);
    await page.close();
  });
});

describe('The picture just after *b = 90, on a phone and a desktop, light and dark', () => {
  for (const [width, scheme] of [[375, 'light'], [1280, 'light'], [375, 'dark'], [1280, 'dark']]) {
    test(`${width} px, ${scheme}: b's arrow to a, a marked changed${width === 1280 && scheme === 'light' ? '; saved as a file' : ''}`,
      async () => {
        const viewport = width < 600 ? { width, height: 800, isMobile: true, hasTouch: true } : { width, height: 900 };
        const { page, record } = await openPage('/', {
          viewport, prepare: (page) => page.emulateMediaFeatures([{ name: 'prefers-color-scheme', value: scheme }]),
        });
        const text = await sourceText(page, 'kestrune');
        await runTo(page, 'kestrune', lineOf(text, /^\s*\*b = 90;/));
        const picture = await runTo(page, 'kestrune', at(text, /^\s*\*b = 90;/));
        checkPicture(picture, `${width} px, ${scheme}`);
        assert.deepEqual(arrowsOf(picture), { b: 'a' });
        assert.deepEqual(changedOf(picture), ['a:changed']);
        const drawing = await page.$('#kestrune-memory-picture');
        await drawing.scrollIntoView();
        await drawing.screenshot({ path: join(process.env.SCREENSHOTS, `picture-${width}-${scheme}.png`) });
        if (width === 1280 && scheme === 'light') await checkSaved(page, picture);
        await runToItsEnd(page, 'kestrune');
        assertStayedHome(record);
        await page.close();
      });
  }
});

// Save picture: the file as the browser is handed it (its name and text),
// read as SVG on its own: well-formed, no script, no reference outside it,
// its title what the picture says, the same arrows; and it opens as an image.
async function checkSaved(page, picture, program = 'kestrune') {
  await page.evaluate(() => {
    const create = URL.createObjectURL;
    URL.createObjectURL = (blob) => {
      window.savedBlob = blob;
      return create.call(URL, blob);
    };
    HTMLAnchorElement.prototype.click = function keep() { window.savedName = this.download; };
  });
  // Brought into sight first, as a reader scrolls to it: on a phone the
  // controls stay at the screen's top, over what passes under them.
  await page.$eval(`#${program}-memory-picture button`, (button) => button.scrollIntoView({ block: 'center' }));
  await page.click(`#${program}-memory-picture button`);
  const saved = await page.evaluate(async () => {
    const text = await window.savedBlob.text();
    const file = new DOMParser().parseFromString(text, 'image/svg+xml');
    const root = file.documentElement;
    const image = new Image();
    const opened = await new Promise((done) => {
      image.onload = () => done(image.naturalWidth > 0);
      image.onerror = () => done(false);
      image.src = URL.createObjectURL(new Blob([text], { type: 'image/svg+xml' }));
    });
    return {
      name: window.savedName,
      type: window.savedBlob.type,
      text,
      errors: file.getElementsByTagName('parsererror').length,
      root: `${root.namespaceURI} ${root.localName}`,
      title: root.querySelector(':scope > title')?.textContent,
      arrows: [...root.querySelectorAll('[data-from]')].map((arrow) => [arrow.getAttribute('data-from'), arrow.getAttribute('data-to')]),
      opened,
    };
  });
  assert.equal(saved.name, `${program}-stop-${picture.stop}.svg`);
  assert.equal(saved.type, 'image/svg+xml');
  assert.equal(saved.errors, 0, 'the file is well-formed');
  assert.equal(saved.root, 'http://www.w3.org/2000/svg svg');
  assert.doesNotMatch(saved.text, /<script|\bon[a-z]+=|href|url\(|@import/i, 'no script and no reference outside the file');
  assert.equal(saved.title, picture.label);
  assert.deepEqual(saved.arrows, picture.arrows.map((arrow) => [arrow.from, arrow.to]));
  assert.ok(saved.opened, 'the file opens as an image on its own');
}

describe('Every program stepped to its end, its picture just after each line it writes', () => {
  // Drawn from the site as built by the page's own drawing code
  // (web/memory_figures.mjs); the figure in docs/ of a program that asks for one (FIGURE) is that
  // drawing: a change to the drawing or to a program shows here until the
  // figures are made again.
  // Each program whose expected-output.txt is what it writes before its wait
  // (no input.txt), and that asks for a figure where the list says.
  for (const program of PROGRAMS.filter((each) => !each.whole && each.figure !== false)) {
    const { name, title, output } = program;
    test(`${name}: a picture just after each of its lines, then on to its end${program.figure ? `; docs/${name}-memory.svg` : ''}`,
      async () => {
        const { page, record } = await openPage(program.address);
        const made = await figureOf(page, name, title);
        const unescaped = (text) => text.replace(/&lt;/g, '<').replace(/&gt;/g, '>').replace(/&quot;/g, '"').replace(/&amp;/g, '&');
        const drawn = [...made.matchAll(/<text[^>]*>Just after line (\d+): ([^<]*)<\/text>/g)]
          .map(([, number, line]) => `${number}: ${unescaped(line)}`);
        assert.deepEqual(drawn, output.map((line, index) => `${index + 1}: ${line}`),
          `a picture just after each line of ${name}'s expected-output.txt`);
        if (program.figure) {
          const figure = join(ROOT, 'docs', `${name}-memory.svg`);
          const committed = existsSync(figure) ? readFileSync(figure, 'utf8') : null;
          assert.ok(made === committed, `docs/${name}-memory.svg is not what the drawing code makes of the site as built: `
            + 'make the figures again with `node web/memory_figures.mjs build/web/site docs` (after the web build), look at them, '
            + 'and commit them');
        }
        // At its wait: its input given, then Step after Step to its end.
        await waitForStatus(page, name, `${title} is waiting for ${layerOf(program).waitingFor}.`);
        await page.focus(`[data-program="${name}"] textarea`);
        await page.keyboard.press('Enter');
        await waitFor(`${title} to stop or end after its input`, () => statusOf(page, name),
          (status) => status.startsWith(`${title} stopped at line `) || status.startsWith(`${title} ended `));
        while (!(await statusOf(page, name)).startsWith(`${title} ended `)) {
          await page.click(`#step-${name}`);
          await waitFor(`${title} to stop or end`, () => statusOf(page, name), (status) => !status.includes('running'));
        }
        assert.equal(await statusOf(page, name), `${title} ended with status 0`);
        assertStayedHome(record);
        await page.close();
      });
  }
});

function at(text, pattern) {
  return codeAfter(text, lineOf(text, pattern));
}
