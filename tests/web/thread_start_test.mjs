// The std layer on the page, run by node: a program that starts a thread has
// its run ended with the words "threads do not run on the page" (which the
// page puts after "… could not run: "), after what it wrote before, and
// nothing of the thread runs.
import { test } from 'node:test';
import assert from 'node:assert/strict';
import { createRequire } from 'node:module';

const create = createRequire(import.meta.url)(process.argv[2] ?? process.env.THREAD_START);

test('starting a thread ends the run, saying that threads do not run on the page', async () => {
  let written = '';
  const ended = await new Promise((resolve) => {
    create({
      terminal: {
        write(bytes) { written += new TextDecoder().decode(bytes); return 0; },
        readLine: async () => new Uint8Array(),
      },
      onExit: (status) => resolve({ status }),
      onAbort: (reason) => resolve({ aborted: String(reason) }),
      quit: (status, thrown) => {
        if (thrown?.name !== 'ExitStatus') resolve({ thrown });
        throw thrown;
      },
      printErr: () => {},
    }).catch(() => {});
  });
  assert.equal(ended.thrown?.message, 'threads do not run on the page', JSON.stringify(ended));
  assert.equal(written, 'before the thread\n');
});
