// A std program's module built as the site's are (its layer's options, the
// wait instrumented only where a read may be on the way), run by node with a
// terminal whose every line comes later, as the page's does: each kind of
// read waits for its line and gets it, and the run ends with main's status.
import { test } from 'node:test';
import assert from 'node:assert/strict';
import { createRequire } from 'node:module';

const create = createRequire(import.meta.url)(process.env.STD_READS);

test('every kind of read waits for its line and gets it', async () => {
  const lines = ['hello there\n', '42 word\n', '2.5\n', 'x\n', '17\n', 'Ana\n', 'scanned\n', 'fgot\n', 'Z\n'];
  let written = '';
  const ended = await new Promise((resolve) => {
    create({
      terminal: {
        write(bytes) { written += new TextDecoder().decode(bytes); return 0; },
        // Each line a turn of the event loop later, as a line typed on the page.
        readLine: (size) => new Promise((done) => setTimeout(() => {
          const line = lines.shift() ?? '';
          if (line.length > size) lines.unshift(line.slice(size));
          done(new TextEncoder().encode(line.slice(0, size)));
        }, 1)),
      },
      onExit: (status) => resolve({ status }),
      onAbort: (reason) => resolve({ aborted: String(reason) }),
      quit: (status, thrown) => {
        if (thrown?.name !== 'ExitStatus') resolve({ thrown: String(thrown) });
        throw thrown;
      },
      printErr: () => {},
    }).catch(() => {});
  });
  assert.deepEqual(ended, { status: 7 });
  assert.equal(written, 'line? line [hello there]\nnumber 42\nword word\ndouble 2.5\nchar 120\nvirtual 17\n'
    + 'name? asked Ana\nscanf scanned\nfgets fgot\ngetchar 90\n');
});
