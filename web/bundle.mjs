// Bundles the page's scripts, each an ES module, into the classic scripts the
// page loads: a page opened as a file runs no module script, and a classic
// script's top-level names are shared with every other. Each bundle is one
// entry module (page-code.js, stepping-code.js) that re-exports the modules it
// carries; its modules' names stay inside it (a function of their own, in
// strict mode, as modules are), and what they export is one global object
// named after the entry (pageCode, steppingCode). That object is there, its
// names read through, before the first module runs: a classic script that a
// module calls while the bundle runs finds in it what has run already.
//
// A module of one bundle that imports a module of another does not get a copy
// of it: each name it imports is read from the other bundle's object when it
// is used, so that what the first Step fetches stays out of the first load,
// and state kept in a module exists once.
//
// The build fails on a module that no entry names, on one named by two, and
// on a name another module exports used by a module that does not import it.
//
// usage: node web/bundle.mjs FOLDER ENTRY OUTPUT DEPFILE ALL_ENTRIES...
//   FOLDER holds the entries and their modules; ENTRY is the one bundled
//   e.g. node web/bundle.mjs web page-code.js site/page-code.js page-code.d page-code.js stepping-code.js
import * as esbuild from 'esbuild';
import { readFileSync, writeFileSync } from 'node:fs';
import { basename, join, relative, resolve } from 'node:path';
import { fileURLToPath } from 'node:url';

// The global object a bundle's exports are: its entry's name in camel case.
export const globalOf = (entry) => basename(entry, '.js').replace(/-([a-z])/g, (_, letter) => letter.toUpperCase());

// The modules each entry names, by their paths: what its bundle carries.
async function ownersOf(root, entries) {
  const owners = new Map();
  for (const entry of entries) {
    const file = join(root, entry);
    await esbuild.build({
      entryPoints: [file], absWorkingDir: root, bundle: true, write: false, logLevel: 'silent',
      plugins: [{
        name: 'named-by-entry',
        setup(build) {
          build.onResolve({ filter: /.*/ }, ({ path, resolveDir, importer }) => {
            if (importer !== file) return undefined;
            const module = resolve(resolveDir, path);
            if (owners.has(module)) {
              return { errors: [{ text: `${relative(root, module)} is named by ${owners.get(module)} and ${entry}` }] };
            }
            owners.set(module, entry);
            return { path: module, external: true };
          });
        },
      }],
    });
  }
  return owners;
}

// The names a module exports, as esbuild reads them.
async function exportsOf(file) {
  const { metafile } = await esbuild.build({
    entryPoints: [file], bundle: false, write: false, metafile: true, format: 'esm', outdir: 'out', logLevel: 'silent',
  });
  return Object.values(metafile.outputs)[0].exports;
}

// A module of another bundle as its importer sees it: each name a getter
// into that bundle's object, which fails plainly while it has not loaded.
function borrowed(module, entry, names) {
  const from = globalOf(entry);
  return [
    `const from = () => {`,
    `  if (!globalThis.${from}) throw new Error('${entry} has not been loaded: ${module} comes with it');`,
    `  return globalThis.${from};`,
    `};`,
    `module.exports = {`,
    ...names.map((name) => `  get ${name}() { return from().${name}; },`),
    `};`,
  ].join('\n');
}

// The bundle (esbuild's ES module output) as a classic script: its code in a
// function of its own, and in place of its closing export statement the
// global object `name`, made first, each export a name read through.
function classic(text, name) {
  const found = /^export \{\n([^}]*)\};\n$/m.exec(text);
  const exported = (found?.[1] ?? '').split(',').map((each) => each.trim()).filter(Boolean)
    .map((each) => each.split(/\s+as\s+/));
  const code = found ? text.slice(0, found.index) + text.slice(found.index + found[0].length) : text;
  return [
    `var ${name} = {};`,
    `(() => {`,
    `'use strict';`,
    `Object.defineProperties(${name}, {`,
    ...exported.map(([local, as = local]) => `  ${as}: { get: () => ${local}, enumerable: true },`),
    `});`,
    `${code}})();`,
    '',
  ].join('\n');
}

// A module's text with its comments blanked out, its lines where they were
// (a comment that mentions a name does not use it); strings kept as they are.
const withoutComments = (text) => text.replace(/\/\*[\s\S]*?\*\/|\/\/[^\n]*|'(?:\\.|[^'\\\n])*'|"(?:\\.|[^"\\\n])*"|`(?:\\.|[^`\\])*`/g,
  (found) => (found.startsWith('/') ? found.replace(/[^\n]/g, ' ') : found));

// An error or warning of esbuild's as a line: where, then what.
const said = ({ text, location }, kind = '') =>
  `${location ? `${location.file}:${location.line}: ` : ''}${kind}${text}`;

async function bundle(folder, entry, output, depfile, entries) {
  const WEB = resolve(folder);
  const owners = await ownersOf(WEB, entries);
  const exported = new Map();
  for (const module of owners.keys()) exported.set(module, await exportsOf(module));
  // Each exported name, used unbound, becomes a marker the bundle is searched for.
  const MARKER = '__not_imported__';
  const define = {};
  for (const names of exported.values()) {
    for (const name of names.filter((each) => each !== 'default')) define[name] = `${MARKER}${name}`;
  }
  const entryFile = join(WEB, entry);
  const result = await esbuild.build({
    entryPoints: [entryFile], absWorkingDir: WEB, bundle: true, write: false, metafile: true,
    format: 'esm', charset: 'utf8', define, logLevel: 'silent',
    plugins: [{
      name: 'bundles',
      setup(build) {
        build.onResolve({ filter: /^\.\.?\// }, ({ path, resolveDir, importer }) => {
          const module = resolve(resolveDir, path);
          const owner = owners.get(module);
          if (!owner) {
            const text = `${relative(WEB, module)} is in no bundle: name it in one of ${entries.join(', ')}`;
            return { errors: [{ text }] };
          }
          if (owner === entry) return { path: module };
          return { path: relative(WEB, module), namespace: owner };
        });
        for (const other of entries.filter((each) => each !== entry)) {
          build.onLoad({ filter: /.*/, namespace: other }, ({ path }) =>
            ({ contents: borrowed(path, other, exported.get(join(WEB, path))), loader: 'js' }));
        }
      },
    }],
  });
  for (const warning of result.warnings) console.warn(`bundle.mjs: ${entry}: ${said(warning, 'warning: ')}`);
  const [{ text }] = result.outputFiles;
  // A marker left is a name used without its import: named with the module
  // it is used in (the bundle's section it stands in), and the first line there that uses it.
  const unimported = [...text.matchAll(new RegExp(`${MARKER}(\\w+)`, 'g'))].map(({ 1: name, index }) => {
    const module = [...text.slice(0, index).matchAll(/^\/\/ (\S+\.js)$/gm)].at(-1)?.[1] ?? entry;
    const used = new RegExp(`(?<![.\\w$])${name}(?![\\w$])`);
    const line = withoutComments(readFileSync(join(WEB, module), 'utf8')).split('\n')
      .findIndex((each) => used.test(each)) + 1;
    return `${module}:${line}: uses ${name} without importing it`;
  });
  if (unimported.length > 0) throw new Error([...new Set(unimported)].join('\n'));
  writeFileSync(output, classic(text, globalOf(entry)));
  // What the bundle was made from, for the build to remake it when one of them changes.
  const inputs = [...owners.keys(), ...entries.map((each) => join(WEB, each)),
    ...Object.keys(result.metafile.inputs).filter((input) => !input.includes(':')).map((input) => join(WEB, input))];
  const escaped = (path) => path.replace(/ /g, '\\ ');
  writeFileSync(depfile, `${escaped(resolve(output))}: ${[...new Set(inputs)].sort().map(escaped).join(' ')}\n`);
}

if (process.argv[1] === fileURLToPath(import.meta.url)) {
  const [folder, entry, output, depfile, ...entries] = process.argv.slice(2);
  bundle(folder, entry, output, depfile, entries).catch((error) => {
    for (const line of error.errors?.map((each) => said(each)) ?? [error.message]) {
      console.error(`bundle.mjs: ${entry}: ${line}`);
    }
    process.exit(1);
  });
}
