// The page's scripts as the page meets them, served and opened as a file:
// no top-level name of any of its modules is in the page's scope, before the
// first Step or after it; what each bundle's modules export is its one
// global object (pageCode, steppingCode), the way in from outside that the
// tests take too; and the stepping code arrives at the first Step, not before.
import { after, test } from 'node:test';
import assert from 'node:assert/strict';
import { cpSync, mkdtempSync, readFileSync, rmSync } from 'node:fs';
import { tmpdir } from 'node:os';
import { dirname, join, resolve } from 'node:path';
import { pathToFileURL } from 'node:url';
import { NODE_MODULES, SHIPPED, SITE, assertStayedHome, openPage, waitFor } from './browser.mjs';

const WEB = dirname(resolve(NODE_MODULES));
const read = (module) => readFileSync(join(WEB, module), 'utf8');
const matches = (text, pattern) => [...text.matchAll(pattern)].map((found) => found[1]);
// Each bundle's modules, as its entry names them, by the bundle's global object.
const BUNDLES = {
  pageCode: matches(read('page-code.js'), /^export \* from '\.\/(.+)';$/gm),
  steppingCode: matches(read('stepping-code.js'), /^export \* from '\.\/(.+)';$/gm),
};
const MODULES = Object.values(BUNDLES).flat();
// A module's top-level names, and those of them it exports.
const declared = (module) =>
  matches(read(module), /^(?:export )?(?:const|let|var|class|function|async function) +([A-Za-z_$][\w$]*)/gm);
const exported = (module) => matches(read(module), /^export (?:const|let|class|function|async function) +([\w$]+)/gm);

// Of `names`, those the page's own scope has: a script's top-level
// declarations (const, class: not properties of window) included.
const inPageScope = (page, names) =>
  page.evaluate(`${JSON.stringify(names)}.filter((name) => {
    try { return (0, eval)(\`typeof \${name}\`) !== 'undefined'; } catch { return true; }
  })`);

const unzipped = mkdtempSync(join(tmpdir(), 'modules-site-'));
cpSync(SITE, unzipped, { recursive: true });

for (const [where, address] of [['served', '/'], ['from disk', pathToFileURL(join(unzipped, 'index.html')).href]]) {
  test(`${where}, the page's scope holds none of its modules' names, and each bundle's exports are its object`,
    async () => {
      const { page, record } = await openPage(address);
      const names = MODULES.flatMap(declared);
      for (const name of ['hex', 'words', 'shape', 'Values', 'MemoryPicture', 'setUpProgram']) {
        assert.ok(names.includes(name), `${name} among the modules' names read`);
      }
      assert.deepEqual(await inPageScope(page, names), [], 'names in the page\'s scope before the first Step');
      assert.deepEqual(await inPageScope(page, ['steppingCode']), [], 'the stepping code before the first Step');
      assert.ok(!record.requests.some((url) => url.endsWith('/stepping-code.js')), 'stepping-code.js fetched early');
      // Any program of the site: the first its page has.
      const [{ name: program, title }] = SHIPPED;
      await page.click(`#step-${program}`);
      await waitFor(`${title} to stop at its first line`,
        () => page.$eval(`#${program}-status`, (status) => status.textContent),
        (status) => / stopped at line /.test(status));
      assert.deepEqual(await inPageScope(page, names), [], 'names in the page\'s scope after the first Step');
      for (const [object, modules] of Object.entries(BUNDLES)) {
        const got = await page.evaluate((name) => Object.keys(window[name]).sort(), object);
        assert.deepEqual(got, modules.flatMap(exported).sort(), `${object}: what its modules export`);
      }
      assertStayedHome(record);
      await page.close();
    });
}

after(() => rmSync(unzipped, { recursive: true, force: true }));
