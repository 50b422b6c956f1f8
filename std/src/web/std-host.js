// std's page side: the program's terminal, which stands for its standard
// input, output and error. src/web/streams.cpp calls, on the module's options:
//   Module.terminal.write(bytes): the bytes (a Uint8Array) a stream wrote to
//     standard output or standard error, as they stand; gives 0 or an errno
//     code, which the write reports.
//   Module.terminal.readLine(size): a promise of the next line the user
//     enters, its bytes ending in LF (none when the input has ended, Ctrl+D
//     on an empty line), cut at `size` bytes; the rest stays for the next read.
// That is rtl's contract, so rtl's host (rtl/src/web/terminal-host.js,
// loaded before this file) is this layer's too.
'use strict';

window.layerHosts.std = window.layerHosts.rtl;
