// The site as a download: copied into a folder of its own, as an unzip puts
// it, and opened as a file (index.html double-clicked: a file:// address, no
// server), where the browser fetches nothing from the folder.
import { after, test } from 'node:test';
import { cpSync, mkdtempSync, rmSync } from 'node:fs';
import { tmpdir } from 'node:os';
import { join } from 'node:path';
import { pathToFileURL } from 'node:url';
import {
  SHIPPED, SITE, assertStayedHome, giveInput, openPage, startRun, statusOf,
} from './browser.mjs';

const unzipped = mkdtempSync(join(tmpdir(), 'unzipped-site-'));
after(() => rmSync(unzipped, { recursive: true, force: true }));

// The page learns its programs from its own sections there (programs.json
// cannot be fetched from a file://): every program of the list runs.
test('opened as a file, the page runs every program to its end', async () => {
  cpSync(SITE, unzipped, { recursive: true });
  const { page, record } = await openPage(pathToFileURL(join(unzipped, 'index.html')).href);
  for (const entry of SHIPPED) {
    // A program that could not start says why in its status line.
    await startRun(page, entry).catch(async (error) => {
      error.message += `\n${entry.title}'s status: ${await statusOf(page, entry.name)}`;
      throw error;
    });
    await giveInput(page, entry);
  }
  assertStayedHome(record);
  await page.close();
});
