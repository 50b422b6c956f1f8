// The page's side of the stepping build (stepping/plugin/stepping_pass.cpp).
// The page may pass a `watch` among the options it creates a program with;
// each of its methods is optional:
//   enter({ function, file, lines })  a function of the program starts; every line of its file with a stop
//   variable({ address, name, line, type, global })
//                                     a variable's place in memory and its type (JSON as the pass writes it)
//   line({ line, memory })            before each source line; a thenable holds the program there
//                                     (the page stays live) until it settles
//   call({ callee })                  the program is about to call this function
//   leave()                           the function returns
//   heap({ address, size })           the heap handed out a block (size 0: took one back)
//   access({ address, size, write, line, pointer, from, memory })
//                                     the program is about to read (or write) `size` bytes at `address`
//                                     through `pointer`, read from `from` (0: not read from memory);
//                                     a number given back ends the run there with that status
mergeInto(LibraryManager.library, {
  stepping_line__deps: ['$Asyncify'],
  stepping_line: function (line) {
    // Coming back from a held line: the program goes on.
    if (Asyncify.state === Asyncify.State.Rewinding) return Asyncify.handleSleep(() => {});
    const watch = Module['watch'];
    if (!watch || !watch.line) return;
    const held = watch.line({ line, memory: HEAPU8 });
    if (!held || typeof held.then != 'function') return;
    return Asyncify.handleSleep((goOn) => held.then(() => goOn(), () => goOn()));
  },
  stepping_enter: function (name, file, lines, count) {
    const watch = Module['watch'];
    if (!watch || !watch.enter) return;
    watch.enter({
      function: UTF8ToString(name),
      file: UTF8ToString(file),
      lines: Array.from(HEAP32.subarray(lines >> 2, (lines >> 2) + count)),
    });
  },
  stepping_leave: function () {
    const watch = Module['watch'];
    if (watch && watch.leave) watch.leave();
  },
  stepping_variable: function (address, description) {
    const watch = Module['watch'];
    if (watch && watch.variable) watch.variable(Object.assign({ address }, JSON.parse(UTF8ToString(description))));
  },
  stepping_call: function (name) {
    const watch = Module['watch'];
    if (watch && watch.call) watch.call({ callee: UTF8ToString(name) });
  },
  stepping_heap__deps: ['$Asyncify'],
  stepping_heap: function (address, size) {
    // Not the program's: what Asyncify keeps while the program is held at a line.
    if (Asyncify.state !== Asyncify.State.Normal || address === Asyncify.currData) return;
    const watch = Module['watch'];
    if (watch && watch.heap) watch.heap({ address, size });
  },
  stepping_access__deps: ['proc_exit'],
  stepping_access: function (address, size, write, line, pointer, from) {
    const watch = Module['watch'];
    if (!watch || !watch.access) return;
    const status = watch.access({ address, size, write: write !== 0, line, pointer, from, memory: HEAPU8 });
    // A fault ends the program at once, as a signal ends a process: no
    // handler registered to run at its exit runs.
    if (typeof status === 'number') _proc_exit(status);
  },
});
