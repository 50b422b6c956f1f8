// The site as a download: copied into a folder of its own, as an unzip puts
// it, and opened as a file (index.html double-clicked: a file:// address, no
// server), where the browser fetches nothing from the folder.
import { after, test } from 'node:test';
import { cpSync, mkdtempSync, rmSync } from 'node:fs';
import { tmpdir } from 'node:os';
import { join } from 'node:path';
import { pathToFileURL } from 'node:url';
import {
  KESTRUNE, MORAVANE, SITE, assertStayedHome, openPage, statusOf, terminalLines, waitForLines, waitForStatus,
} from './browser.mjs';

const unzipped = mkdtempSync(join(tmpdir(), 'unzipped-site-'));
after(() => rmSync(unzipped, { recursive: true, force: true }));

test('opened as a file, the page runs both programs to their end', async () => {
  cpSync(SITE, unzipped, { recursive: true });
  const { page, record } = await openPage(pathToFileURL(join(unzipped, 'index.html')).href);
  for (const [name, lines] of [['Kestrune', KESTRUNE], ['Moravane', MORAVANE]]) {
    const program = name.toLowerCase();
    await page.click(`#run-${program}`);
    // A program that could not start says why in its status line.
    await waitForLines(page, program, lines).catch(async (error) => {
      error.message += `\n${name}'s status: ${await statusOf(page, program)}`;
      throw error;
    });
    await page.keyboard.press('Enter');
    await waitForStatus(page, program, `${name} ended with status 0`);
    if (program === 'kestrune') await waitForLines(page, program, lines);
  }
  assertStayedHome(record);
  await page.close();
});
