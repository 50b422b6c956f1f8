// The page stays light however many programs it holds: a program's module
// (NAME.js) is fetched at its first Run or as its section comes near the
// screen, never just because the page opened. On a phone's screen, the
// sections far below are left alone until Run is clicked (without scrolling
// to them) or they are scrolled to; those in view come at once, and run.
import { test } from 'node:test';
import assert from 'node:assert/strict';
import { PROGRAMS, assertStayedHome, openPage, statusOf, waitFor } from './browser.mjs';

const PAGES = [...new Set(PROGRAMS.map((program) => program.address))];

const fetched = (record, name) => record.requests.some((url) => url.endsWith(`/${name}.js`));

for (const address of PAGES) {
  const programs = PROGRAMS.filter((program) => address === '/' ? program.shipped : true);
  test(`${address}: each module fetched when its section is near the screen or at its Run, not before`, async () => {
    const { page, record } = await openPage(address, { viewport: { width: 375, height: 667 } });
    // Within a quarter of a screen below what is shown is near (program-controls.js).
    const tops = await page.evaluate(() => Object.fromEntries([...document.querySelectorAll('section[data-program]')]
      .map((section) => [section.dataset.program, section.getBoundingClientRect().top / window.innerHeight])));
    const near = programs.filter(({ name }) => tops[name] < 1);
    const far = programs.filter(({ name }) => tops[name] > 1.5);
    assert.ok(near.length > 0, `no section near the top of the page: ${JSON.stringify(tops)}`);
    for (const { name } of near) {
      await waitFor(`${name}.js fetched, its section in view`, async () => fetched(record, name), Boolean);
    }
    // Everything the page asked for now has been asked for: its own code ran.
    await page.waitForFunction(() => document.readyState === 'complete');
    for (const { name } of far) {
      assert.ok(!fetched(record, name), `${name}.js fetched though its section is far below`);
      assert.equal(await statusOf(page, name), 'Not run yet.');
    }
    if (far.length > 0) {
      // Run, clicked where it is, fetches it and runs it.
      const { name, title } = far[0];
      await page.$eval(`#run-${name}`, (button) => button.click());
      await waitFor(`${name}.js fetched at Run`, async () => fetched(record, name), Boolean);
      await waitFor(`${title} running`, () => statusOf(page, name), (status) =>
        status !== `${title} is loading…` && !status.includes('could not'));
    }
    if (far.length > 1) {
      // Scrolled to, the last far one comes without a Run.
      const { name } = far[far.length - 1];
      await page.$eval(`#run-${name}`, (button) => button.scrollIntoView());
      await waitFor(`${name}.js fetched as its section came into view`, async () => fetched(record, name), Boolean);
      assert.equal(await statusOf(page, name), 'Not run yet.');
    }
    assertStayedHome(record);
    await page.close();
  });
}
