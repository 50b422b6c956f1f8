// rtl's page side: the program's terminal, which stands for its standard
// input and output. Beside os.cpp, whose EM_JS functions call, on the
// module's options:
//   Module.terminal.write(bytes): the bytes (a Uint8Array) written to standard
//     output or standard error, as they stand; gives 0.
//   Module.terminal.readLine(size): a promise of the next line the user
//     enters, its bytes ending in LF (none when the input has ended, Ctrl+D
//     on an empty line), cut at `size` bytes; the rest stays for the next read.
// Any layer whose web back end calls the same contract may use this host as
// its own (layerHosts[its name] = layerHosts.rtl).
//
// The host, as page.js makes it for a program (its interface there):
// a console box titled with the program's name, put first in the section's
// layer place, the program's hints after it.
'use strict';

(window.layerHosts ||= {}).rtl = ({ program, name, place, waitFor }) => {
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
      terminal: {
        write: (bytes) => { terminal.write(bytes); return 0; },
        readLine: (size) => waitFor(input.readLine(size)),
      },
    }),
    ended() { input = null; },
  };
};
