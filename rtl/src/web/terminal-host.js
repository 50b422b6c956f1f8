// rtl's page side: the program's terminal, which stands for its standard
// input and output. Beside os.cpp, whose EM_JS functions call, on the
// module's options:
//   Module.terminal.write(bytes): the bytes (a Uint8Array) written to standard
//     output or standard error, as they stand; gives 0.
//   Module.terminal.readLine(size): a promise of the next line the user
//     enters, its bytes ending in LF (none when the input has ended, Ctrl+D
//     on an empty line), cut at `size` bytes; the rest stays for the next read.
//   Module.settled(): while bytes written are not yet on the terminal, a
//     promise that settles once they all are; else null. A program that runs
//     long waits for it at each of the page's turns (stepping/web/yielding.js),
//     so that one that writes without end is held to what the terminal shows.
// Any layer whose web back end calls the same contract may use this host as
// its own (layerHosts[its name] = layerHosts.rtl).
//
// The host, as page.js makes it for a program (its interface there):
// a console box titled with the program's name, put first in the section's
// layer place, the program's hints after it. The page's own code it uses
// comes from pageCode (page-code.js), loaded after it and there by the time
// a host is made.
'use strict';

(window.layerHosts ||= {}).rtl = ({ program, name, place, waitFor }) => {
  const { openTerminal, clearTerminal, LineDiscipline, toUtf8 } = window.pageCode;
  const area = document.createElement('div');
  area.className = 'console';
  area.dataset.program = program;
  const title = document.createElement('div');
  title.className = 'title';
  title.textContent = name;
  const host = document.createElement('div');
  host.className = 'terminal';
  host.setAttribute('aria-label', `${name}'s terminal`);
  area.append(title, host);
  place.prepend(area);

  const { terminal } = openTerminal(host, { label: `${name}'s terminal`, frame: area, room: place.closest('.run') });
  let input = null;  // the running program's line discipline
  let unshown = 0;  // bytes written that the terminal has not shown yet
  let whenShown = [];  // what waits for them
  terminal.onData((data) => input?.key(data));

  return {
    area,
    output: area,
    input: () => terminal,
    waitingFor: 'a line: type it in its terminal, then press Enter',
    start({ stepping }) {
      clearTerminal(terminal);
      if (!stepping) terminal.focus();
      input = new LineDiscipline(terminal, { lineEnd: [0x0a], encode: toUtf8, endOfInput: true });
    },
    hooks: () => ({
      settled: () => (unshown === 0 ? null : new Promise((shown) => whenShown.push(shown))),
      terminal: {
        write: (bytes) => {
          unshown += bytes.length;
          terminal.write(bytes, () => {
            unshown -= bytes.length;
            if (unshown === 0) whenShown.splice(0).forEach((shown) => shown());
          });
          return 0;
        },
        readLine: (size) => waitFor(input.readLine(size)),
      },
    }),
    ended() { input = null; },
  };
};
