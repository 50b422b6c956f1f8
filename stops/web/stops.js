// The page's side of the stops (stops/include/web/stops.h). The page may pass
// a `watch` among the options it creates a program with:
//   stepping   read at each stop; while false a stop returns at once
//   stop({ call, places, args, memory, symbol })
//              at each stop while stepping; a promise holds the program there
//              (the page stays live) until it settles
//   memory({ call, address, size })
//              when a call has handed out (size > 0) or gives back (size 0)
//              memory, whether stepping or not
mergeInto(LibraryManager.library, {
  stops_at__deps: ['$Asyncify'],
  stops_at: function () {
    // Coming back from a held stop: the call goes on.
    if (Asyncify.state === Asyncify.State.Rewinding) return Asyncify.handleSleep(() => {});
    const watch = Module['watch'];
    if (!watch || !watch.stepping) return;
    // The offsets in the module of the calls under way, innermost first, as
    // the engine's stack trace gives them.
    const places = Array.from(new Error().stack.matchAll(/wasm-function\[\d+\]:0x([0-9a-f]+)/g),
      (found) => parseInt(found[1], 16));
    // The call's name, its count of arguments and the arguments (stops.h).
    const [call, count, ...numbers] = HEAP32.subarray(Module['_stops_call'] >> 2, (Module['_stops_call'] >> 2) + 7);
    const name = UTF8ToString(call);
    const given = numbers.slice(0, count);
    // What the page is given of a call's arguments: those it needs, by
    // position; of any other call, all of them.
    const needed = { WriteConsoleA: [1, 2], ReadConsoleA: [1, 2] }[name];
    const held = watch.stop({
      call: name,
      places,
      args: needed ? needed.map((position) => given[position]) : given,
      memory: HEAPU8,
      // A program-level variable's address, from the symbols the module exports.
      symbol: (name) => (typeof Module['_' + name] == 'number' ? Module['_' + name] : undefined),
    });
    if (!held) return;
    return Asyncify.handleSleep((goOn) => Promise.resolve(held).then(() => goOn(), () => goOn()));
  },
  stops_given: function (call, address, size) {
    const watch = Module['watch'];
    if (watch && watch.memory) watch.memory({ call: UTF8ToString(call), address, size });
  },
});
