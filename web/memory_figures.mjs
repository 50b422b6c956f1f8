// Draws each program's memory figure (docs/<program>-memory.svg) with the
// page's own drawing code (memory-picture.js): the program is stepped on the
// built site in headless Chromium, and at the stop just after each line it
// writes before its wait, that stop is drawn; the pictures, each under the
// line it follows, make one SVG file. The programs are those of the site's
// list, programs.json, that ask for a figure (FIGURE in demo_program).
// usage: node web/memory_figures.mjs SITE OUTPUT_FOLDER [CHROMIUM]
//   e.g. node web/memory_figures.mjs build/web/site docs
// The browser tests (tests/web/picture_test.mjs) make them again and compare.
import { createRequire } from 'node:module';
import { readFileSync, writeFileSync } from 'node:fs';
import { dirname, join, resolve } from 'node:path';
import { fileURLToPath, pathToFileURL } from 'node:url';

// The programs of the site in SITE: { name, title, layer } each.
export const programsOf = (site) => JSON.parse(readFileSync(join(site, 'programs.json'), 'utf8'));
// The figures' width, as the page's column beside their explanation.
const WIDTH = 320;

// Counts, on the page, the lines the program's stepping build writes: every
// host object among its module's options that has a write(bytes) is watched.
function watchWrites(factory) {
  window.written = [];
  let created;
  Object.defineProperty(window, factory, {
    configurable: true,
    get: () => created,
    set: (create) => {
      created = (module) => {
        const hooks = Object.fromEntries(Object.entries(module).map(([key, value]) => {
          if (!value || typeof value !== 'object' || typeof value.write !== 'function') return [key, value];
          return [key, { ...value, write: (bytes) => {
            const text = new TextDecoder().decode(bytes);
            const lines = `${window.pending ?? ''}${text}`.split('\n');
            window.pending = lines.pop();
            window.written.push(...lines.map((each) => each.replace(/\r$/, '')));
            return value.write(bytes);
          } }];
        }));
        return create(hooks);
      };
    },
  });
}

// Steps the program until it waits for its input, or ends; at the stop just
// after each line it wrote, the picture of that stop. Gives the SVG file's text.
async function drawFigure(program, name, width) {
  const status = document.getElementById(`${program}-status`);
  const stops = document.getElementById(`${program}-stops`);
  const step = () => new Promise((done) => {
    const passed = Number(stops.dataset.passed ?? 0);
    const settled = () => (Number(stops.dataset.passed ?? 0) > passed && status.textContent.includes(' stopped at line '))
      || status.textContent.includes(' ended ') || status.textContent.includes(' is waiting for ');
    const watch = new MutationObserver(() => {
      if (!settled()) return;
      watch.disconnect();
      done();
    });
    watch.observe(status, { childList: true, characterData: true, subtree: true });
    document.getElementById(`step-${program}`).click();
  });
  const pictures = [];
  // Each stop is drawn here from its record: the page need not draw the thousands on the way.
  let shown = null;
  for (;;) {
    shown ??= document.getElementById(`${program}-memory-picture`)?.memoryPicture ?? null;
    if (shown) shown.drawing = false;
    await step();
    if (!status.textContent.includes(' stopped at line ')) break;
    if (window.written.length > pictures.length) {
      const { record } = document.getElementById(`${program}-memory-picture`).memoryPicture;
      pictures.push({ line: window.written[pictures.length], svg: window.steppingCode.MemoryPicture.draw(record, { width, program: name }) });
    }
  }
  const SVG = 'http://www.w3.org/2000/svg';
  const made = (tag, attributes) => {
    const element = document.createElementNS(SVG, tag);
    for (const [key, value] of Object.entries(attributes)) element.setAttribute(key, String(value));
    return element;
  };
  const sheet = made('svg', {});
  const heading = 22;
  let y = 0;
  pictures.forEach(({ line, svg }, index) => {
    const text = made('text', { x: 8, y: y + 16, 'font-weight': 'bold', fill: '#1b1b1b' });
    text.textContent = `Just after line ${index + 1}: ${line}`;
    for (const attribute of ['role', 'aria-label', 'data-memory-picture', 'class']) svg.removeAttribute(attribute);
    svg.setAttribute('y', String(y + heading));
    sheet.append(text, svg);
    y += heading + Number(svg.getAttribute('height'));
  });
  sheet.prepend(made('rect', { width, height: y, fill: '#ffffff' }));
  const attributes = {
    width, height: y, viewBox: `0 0 ${width} ${y}`, 'font-family': 'DejaVu Sans Mono, Menlo, Consolas, monospace',
    'font-size': 13,
    'aria-label': `${name}'s memory just after each line it writes: ${pictures.map(({ line }) => line).join('; ')}`,
  };
  for (const [key, value] of Object.entries(attributes)) sheet.setAttribute(key, String(value));
  return window.steppingCode.MemoryPicture.standalone(sheet);
}

// The figure of one program, on an open page of the site (not yet stepped).
export async function figureOf(page, program, name) {
  await page.evaluate(watchWrites, `create${name}Stepping`);
  return page.evaluate(drawFigure, program, name, WIDTH);
}

// Run as a script: every figure written into OUTPUT_FOLDER.
if (process.argv[1] && resolve(process.argv[1]) === fileURLToPath(import.meta.url)) {
  const [site, output, chromium = '/usr/bin/chromium'] = process.argv.slice(2);
  const here = dirname(fileURLToPath(import.meta.url));
  const puppeteer = createRequire(join(here, 'node_modules', 'package.json'))('puppeteer-core');
  const browser = await puppeteer.launch({
    executablePath: chromium, headless: true, args: ['--no-sandbox', '--disable-gpu', '--allow-file-access-from-files'],
  });
  try {
    for (const { name: program, title: name } of programsOf(site).filter((entry) => entry.figure)) {
      const page = await browser.newPage();
      await page.goto(pathToFileURL(join(resolve(site), 'index.html')).href, { waitUntil: 'load' });
      writeFileSync(join(output, `${program}-memory.svg`), await figureOf(page, program, name));
      await page.close();
    }
  } finally {
    await browser.close();
  }
}
