// kernel32's page side: the console window that AllocConsole opens on the
// page and FreeConsole closes. Beside window.cpp, whose EM_JS functions call,
// on the module's options:
//   Module.consoleHost.open(): a window titled with the program's name, with
//     a terminal, opened on the desktop; the keyboard goes to it after a
//     plain Run.
//   Module.consoleHost.close(): the window closed (nothing if none is open).
//   Module.consoleHost.write(bytes): the bytes (a Uint8Array) shown in it.
//   Module.consoleHost.readLine(size): a promise of the next line the user
//     enters, its bytes (ANSI) ending in CR LF, cut at `size` bytes.
// layerParts.consoleWindow({ program, name, desktop, waitFor }) gives { host,
// input(), takesKeyboard(yes), close(), settled() }: `host` is
// Module.consoleHost; input() the open window's terminal, if any; settled():
// while bytes written are not yet shown, a promise that settles once they
// all are, else null (the page's turns wait for it: Module.settled). The page's own code it uses
// comes from pageCode (page-code.js), loaded after it and there by the time
// a host is made.
'use strict';

(window.layerParts ||= {}).consoleWindow = ({ program, name, desktop, waitFor }) => {
  const { openTerminal, clearTerminal, LineDiscipline, toAnsi } = window.pageCode;
  let open = null;  // { element, terminal, close, input } while the console is open
  let takesKeyboard = true;  // whether the window takes the keyboard when it opens (not when stepping)
  let unshown = 0;  // bytes written that the window has not shown yet
  let whenShown = [];  // what waits for them
  const shown = () => {
    if (unshown === 0) whenShown.splice(0).forEach((settle) => settle());
  };

  const host = {
    open() {
      const element = document.createElement('div');
      element.className = 'console window';
      element.dataset.program = program;
      element.setAttribute('role', 'dialog');
      element.setAttribute('aria-label', name);
      const title = document.createElement('div');
      title.className = 'title';
      title.textContent = name;
      const place = document.createElement('div');
      place.className = 'terminal';
      element.append(title, place);
      desktop.append(element);
      const { terminal, close } = openTerminal(place, { label: `${name}'s console`, frame: element, room: desktop });
      clearTerminal(terminal);
      const input = new LineDiscipline(terminal, { lineEnd: [0x0d, 0x0a], encode: toAnsi, endOfInput: false });
      terminal.onData((data) => input.key(data));
      if (takesKeyboard) terminal.focus();
      open = { element, terminal, close, input };
    },
    close() {
      if (!open) return;
      unshown = 0;
      shown();
      open.close();
      open.element.remove();
      open = null;
    },
    write(bytes) {
      unshown += bytes.length;
      open.terminal.write(bytes, () => {
        unshown = Math.max(0, unshown - bytes.length);
        shown();
      });
    },
    readLine(size) { return waitFor(open.input.readLine(size)); },
  };
  return {
    host,
    input: () => open?.terminal,
    takesKeyboard(yes) { takesKeyboard = yes; },
    close: () => host.close(),
    settled: () => (unshown === 0 ? null : new Promise((settle) => whenShown.push(settle))),
  };
};
