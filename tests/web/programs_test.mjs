// The list of programs, as each part of the build has it: the programs made
// by demo_program in the tree, the list the tests run (programs-under-test.json),
// the site's programs.json and the sections of its page, each section made
// from the one template with its program's files beside it, and its layer's
// page side there. A program left out of one of them is named here.
import { test } from 'node:test';
import assert from 'node:assert/strict';
import { existsSync, readFileSync, readdirSync } from 'node:fs';
import { dirname, join, relative } from 'node:path';
import { fileURLToPath } from 'node:url';
import { PROGRAMS, SHIPPED, SITE, VARIANTS, assertStayedHome, openPage } from './browser.mjs';

const ROOT = join(dirname(fileURLToPath(import.meta.url)), '..', '..');
const described = ({ name, title, layer }) => ({ name, title, layer });

// Every demo_program(...) in the tree's CMakeLists.txt files: { name, testOnly, file }.
function declared(folder = ROOT, found = []) {
  for (const entry of readdirSync(folder, { withFileTypes: true })) {
    if (entry.name.startsWith('.') || ['build', 'node_modules'].includes(entry.name)) continue;
    const path = join(folder, entry.name);
    if (entry.isDirectory()) declared(path, found);
    else if (entry.name === 'CMakeLists.txt') {
      for (const [call] of readFileSync(path, 'utf8').matchAll(/^\s*demo_program\([^)]*\)/gm)) {
        found.push({ name: /\bNAME\s+(\S+)/.exec(call)[1], testOnly: /\bTEST_ONLY\b/.test(call), file: relative(ROOT, path) });
      }
    }
  }
  return found;
}

test('every program declared in the tree is in the list the tests run, the shipped ones on the site', () => {
  const programs = declared();
  assert.notDeepEqual(programs, [], 'no demo_program in the tree');
  const missing = programs.filter(({ name }) => !PROGRAMS.some((program) => program.name === name));
  assert.deepEqual(missing, [], 'declared but not built (is its folder added to the build?)');
  assert.deepEqual(programs.filter(({ testOnly }) => !testOnly).map(({ name }) => name).sort(),
    SHIPPED.map(({ name }) => name).sort(), 'the shipped programs');
  for (const program of PROGRAMS) {
    const output = join(program.folder, 'expected-output.txt');
    assert.notDeepEqual(program.output, [''], `${relative(ROOT, output)} holds no line`);
  }
});

// Each page's list: its sections in order, programs.json, and each
// section's ids, files and layer.
async function pageList(address) {
  const { page, record } = await openPage(address);
  const seen = await page.evaluate(async () => {
    const ids = (name) => [`run-${name}`, `step-${name}`, `${name}-status`, `${name}-memory`, `${name}-stops`,
      `${name}-source`, `${name}-heading`];
    return {
      sections: [...document.querySelectorAll('section[data-program]')].map((section) => {
        const { program: name, title, layer } = section.dataset;
        return {
          name, title, layer,
          missing: ids(name).filter((id) => !section.querySelector(`#${id}`) && section.getAttribute('aria-labelledby') !== id),
          host: typeof window.layerHosts?.[layer] === 'function',
          source: window.programSources?.[name]?.file ?? null,
        };
      }),
      listed: await (await fetch('programs.json')).json(),
    };
  });
  assertStayedHome(record);
  await page.close();
  return seen;
}

for (const [where, address, folder, programs] of [
  ['the site', '/', SITE, SHIPPED],
  ['the test site', '/test-programs/', join(VARIANTS, 'test-programs'), PROGRAMS],
]) {
  test(`${where}: programs.json and the page's sections are the list, each section whole`, async (context) => {
    if (!existsSync(join(folder, 'index.html'))) {
      assert.deepEqual(programs.filter((program) => !program.shipped), [], 'test programs but no test site');
      context.skip('no test-only program: no test site');
      return;
    }
    const { sections, listed } = await pageList(address);
    assert.deepEqual(listed.map(described), programs.map(described), `${where}'s programs.json`);
    assert.deepEqual(listed.map((entry) => entry.figure), programs.map((program) => program.figure),
      `${where}'s programs.json: which programs ask for a figure`);
    assert.deepEqual(sections.map(described), programs.map(described), `${where}'s sections`);
    for (const section of sections) {
      assert.deepEqual(section.missing, [], `${section.name}'s section lacks these ids`);
      assert.ok(section.host, `no page side for ${section.name}'s layer ${section.layer}`);
      assert.ok(section.source, `no source for ${section.name}`);
    }
    // A program's module is not named by the page as built: it is fetched at its first Run.
    const built = readFileSync(join(folder, 'index.html'), 'utf8');
    for (const { name } of programs) {
      assert.ok(!built.includes(`src="${name}.js"`), `${name}.js is named by the page, not fetched at its first Run`);
    }
    for (const { name, address: home } of programs) {
      const files = home === address ? folder : SITE;
      for (const file of [`${name}.js`, `${name}-stepping.js`, `${name}-source.js`]) {
        assert.ok(existsSync(join(files, file)), `${file} is not on ${where}`);
      }
    }
  });
}
