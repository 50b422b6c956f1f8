// The page's bundler (web/bundle.mjs) as the build runs it, on small folders
// of modules made here: each bundle run as the classic script a page loads,
// in a context of its own. Two modules' names of one spelling do not clash;
// a bundle's code is strict, and its object readable while it runs;
// a module of the other bundle is borrowed, not copied, and fails plainly
// before that bundle has loaded; the build stops on a module no entry names,
// one named twice, and a name used without its import.
import { test } from 'node:test';
import assert from 'node:assert/strict';
import { spawnSync } from 'node:child_process';
import { mkdtempSync, readFileSync, rmSync, writeFileSync } from 'node:fs';
import { tmpdir } from 'node:os';
import { dirname, join, resolve } from 'node:path';
import vm from 'node:vm';

const BUNDLER = join(dirname(resolve(process.env.NODE_MODULES)), 'bundle.mjs');

// Bundles `entry` of a folder holding `files` ({ name: text }), with `entries`
// the bundles there are: { status, stderr, text } (text: the bundle's).
function bundled(files, entry, entries = [entry]) {
  const folder = mkdtempSync(join(tmpdir(), 'bundle-'));
  try {
    for (const [name, text] of Object.entries(files)) writeFileSync(join(folder, name), text);
    const output = join(folder, `out-${entry}`);
    const { status, stderr } = spawnSync(process.execPath,
      [BUNDLER, folder, entry, output, join(folder, `${entry}.d`), ...entries], { encoding: 'utf8' });
    return { status, stderr, text: status === 0 ? readFileSync(output, 'utf8') : null };
  } finally {
    rmSync(folder, { recursive: true, force: true });
  }
}

// Two bundles: first.js carries a counter and what uses it at once; later.js
// carries the one module of the counter's users that first.js borrows.
const TWO_BUNDLES = {
  'first.js': "export * from './count.js';\nexport * from './early.js';\n",
  'later.js': "export * from './late.js';\n",
  'count.js': 'let counted = 0;\nexport const count = () => { counted += 1; return counted; };\n',
  'early.js': "import { count } from './count.js';\nimport { late } from './late.js';\n"
    + 'export const early = () => count();\nexport const earlyThenLate = () => late();\n',
  'late.js': "import { count } from './count.js';\nexport const late = () => count() * 100;\n",
};

test('two modules\' names of one spelling stay apart, each module\'s its own', () => {
  const { status, stderr, text } = bundled({
    'entry.js': "export * from './one.js';\nexport * from './two.js';\n",
    'one.js': "const hex = 'one';\nexport const first = () => hex;\n",
    'two.js': "const hex = 'two';\nexport const second = () => hex;\n",
  }, 'entry.js');
  assert.equal(status, 0, stderr);
  const context = vm.createContext({});
  vm.runInContext(text, context);
  assert.deepEqual([...vm.runInContext('[entry.first(), entry.second(), typeof hex]', context)],
    ['one', 'two', 'undefined']);
});

test('a bundle runs as modules do, in strict mode; its object is there for a script it calls while it runs', () => {
  const { status, stderr, text } = bundled({
    'entry.js': "export * from './helper.js';\nexport * from './main.js';\n",
    'helper.js': 'export const helper = () => 7;\n',
    'main.js': 'export const strict = (function () { return this === undefined; })();\n'
      + 'export const called = globalThis.layerScript();\n',
  }, 'entry.js');
  assert.equal(status, 0, stderr);
  const context = vm.createContext({});
  // A classic script loaded before the bundle, that uses the bundle's object when called.
  vm.runInContext('var layerScript = () => entry.helper() * 6;', context);
  vm.runInContext(text, context);
  assert.deepEqual([...vm.runInContext('[entry.strict, entry.called]', context)], [true, 42]);
});

test('a module of the other bundle is borrowed from it once it has loaded, its state one', () => {
  const first = bundled(TWO_BUNDLES, 'first.js', ['first.js', 'later.js']);
  const later = bundled(TWO_BUNDLES, 'later.js', ['first.js', 'later.js']);
  assert.equal(first.status, 0, first.stderr);
  assert.equal(later.status, 0, later.stderr);
  assert.doesNotMatch(first.text, /\* 100/, 'late.js copied into first.js');
  assert.doesNotMatch(later.text, /counted \+= 1/, 'count.js copied into later.js');
  const context = vm.createContext({});
  vm.runInContext(first.text, context);
  assert.equal(vm.runInContext('first.early()', context), 1);
  assert.throws(() => vm.runInContext('first.earlyThenLate()', context),
    { message: 'later.js has not been loaded: late.js comes with it' });
  vm.runInContext(later.text, context);
  // One counter, whichever bundle's module counts.
  assert.deepEqual([...vm.runInContext('[first.earlyThenLate(), later.late(), first.early()]', context)],
    [200, 300, 4]);
});

test('the build stops, naming the fault, on a module out of place or a name not imported', () => {
  const cases = [
    { why: 'a module no entry names', entry: 'first.js',
      files: { ...TWO_BUNDLES, 'first.js': "export * from './early.js';\n" },
      says: 'early.js:1: count.js is in no bundle: name it in one of first.js, later.js' },
    { why: 'a module two entries name', entry: 'later.js',
      files: { ...TWO_BUNDLES, 'later.js': "export * from './late.js';\nexport * from './count.js';\n" },
      says: 'later.js:2: count.js is named by first.js and later.js' },
    { why: 'a name used without its import', entry: 'later.js',
      files: { ...TWO_BUNDLES, 'late.js': 'export const late = () => count() * 100;\n' },
      says: 'late.js:1: uses count without importing it' },
    // The line named is the one that uses the name, not a comment before it that mentions it.
    { why: 'a name used without its import, a comment naming it first', entry: 'later.js',
      files: { ...TWO_BUNDLES, 'late.js': '// A hundred times what count gives.\nexport const late = () => count() * 100;\n' },
      says: 'late.js:2: uses count without importing it' },
    { why: 'a name used without its import, a block comment naming it first', entry: 'later.js',
      files: { ...TWO_BUNDLES, 'late.js': '/* A hundred times\n   what count gives. */\nexport const late = () => count() * 100;\n' },
      says: 'late.js:3: uses count without importing it' },
    { why: 'a name used without its import, a comment after code naming it first', entry: 'later.js',
      files: { ...TWO_BUNDLES, 'late.js': 'const hundred = 100;  // times count\nexport const late = () => count() * hundred;\n' },
      says: 'late.js:2: uses count without importing it' },
  ];
  for (const { why, entry, files, says } of cases) {
    const { status, stderr } = bundled(files, entry, ['first.js', 'later.js']);
    assert.equal(status, 1, `${why}: the status`);
    assert.ok(stderr.includes(`bundle.mjs: ${entry}: ${says}`), `${why}: ${stderr}`);
  }
});
