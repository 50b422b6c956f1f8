// The page's side of the stepping build (stepping/plugin/stepping_pass.cpp).
// The page may pass a `watch` among the options it creates a program with;
// each of its methods is optional:
//   enter({ function, file, lines, scopes, literals, files, scopeFiles })
//                                     a function of the program starts; every line of its file with a
//                                     stop; each scope's enclosing scope (-1: a function's own); the
//                                     string literals [{ address, size }]; the program's files its
//                                     compile unit knows, [{ name, lines }], and each scope's file (an
//                                     index into files). Scopes and types are numbered per compile
//                                     unit: a stop's scope is its function's unit's.
//   variable({ address, name, line, type, scope, parameter, global })
//                                     a variable's place in memory, its type and the scope it is in;
//                                     a parameter's from the start of its function, a local's once its
//                                     declaration has run
//   line({ line, scope, file, memory })
//                                     before each source line (of the file of that name); a thenable
//                                     holds the program there (the page stays live) until it settles
//   call({ callee, line, type })      the program is about to call this function from this line;
//                                     type: what it hands out as the program asked for it, or null
//   returned({ address, type, memory }) the function returns the value of this type at `address`
//                                     (read it now: the function's memory is gone after leave)
//   leave()                           the function returns
//   heap({ address, size })           the heap handed out a block (size 0: took one back)
//   free({ address, memory })         the heap is about to take back the block at `address`; a number
//                                     given back ends the run there with that status
//   access({ address, size, write, line, pointer, from, memory })
//                                     the program is about to read (or write) `size` bytes at `address`
//                                     through `pointer`, read from `from` (0: not read from memory);
//                                     a number given back ends the run there with that status
//   within({ address, size, write, line, variable, extent, name, count, element, memory })
//                                     the program is about to read (or write) `size` bytes at `address`
//                                     in the variable `name` it reaches by name, `extent` bytes from
//                                     `variable` (an array: `count` elements of `element` bytes); a
//                                     number given back ends the run
//   element({ address, size, write, line, start, count, element, memory })
//                                     the program is about to read (or write) `size` bytes at `address`
//                                     as an element of the array at `start` (`count` elements of
//                                     `element` bytes) that they are not in; a number given back ends
//                                     the run
//   frame({ stack, end })             the function just entered has its frame: the stack pointer
//                                     below it, and the stack's end
//   trap({ kind, ... })               the program is about to do what ends it at once: 'divide' (by
//                                     zero, or the smallest number by -1: { line, divisor, bits,
//                                     overflow, remainder }), 'stack' (no room for the frame just
//                                     entered: { stack, end }), 'abort', 'assert' ({ condition, file,
//                                     line, function }); the number given back is its status
//   refused({ size })                 the heap has no room for a block of `size` bytes
// A type is { kind, name, size, signed, to, of, count, members: [{ name, offset, type, base,
// artificial }], arguments (a template's type arguments) }: the
// pass writes the module's types as one table that names its entries by index, made here into
// objects that refer to each other, so that a type that reaches itself (a list's node through
// its `next`) is one object (`node.members[1].type.to === node`). Each compile unit has its own
// facts; the unit of the function running is steppingFacts.read (a stack follows the calls).
mergeInto(LibraryManager.library, {
  // A compile unit's facts (the pass's stepping.facts), read once:
  // { types, lines, scopes, literals, files, scopeFiles }.
  $steppingFacts: function (facts) {
    if (!steppingFacts.units) steppingFacts.units = new Map();
    const known = steppingFacts.units.get(facts);
    if (known) return known;
    const word = (index) => HEAPU32[(facts >> 2) + index];
    const types = JSON.parse(UTF8ToString(word(0)));
    for (const type of types) {
      if (type.to !== undefined) type.to = types[type.to];
      if (type.of !== undefined) type.of = types[type.of];
      for (const member of type.members || []) member.type = types[member.type];
      if (type.arguments) type.arguments = type.arguments.map((argument) => types[argument]);
    }
    const literals = [];
    for (let index = 0; index < word(6); ++index) {
      literals.push({ address: HEAPU32[(word(5) >> 2) + 2 * index], size: HEAPU32[(word(5) >> 2) + 2 * index + 1] });
    }
    const { files, scopeFiles } = JSON.parse(UTF8ToString(word(7)));
    const read = {
      at: facts,
      files,
      scopeFiles,
      types,
      lines: Array.from(HEAP32.subarray(word(1) >> 2, (word(1) >> 2) + word(2))),
      scopes: Array.from(HEAP32.subarray(word(3) >> 2, (word(3) >> 2) + word(4))),
      literals,
      // Each variable's description by its address in memory: parsed once, however often it is told.
      variables: new Map(),
    };
    steppingFacts.units.set(facts, read);
    return read;
  },
  // The name of the file a scope of the running function's compile unit is in.
  $steppingFileOf__deps: ['$steppingFacts'],
  $steppingFileOf: function (scope) {
    const read = steppingFacts.read;
    const file = read ? read.files[read.scopeFiles[scope]] : null;
    return file ? file.name : null;
  },
  stepping_line__deps: ['$Asyncify', '$steppingFileOf', '$pageTurns'],
  stepping_line: function (line, scope) {
    // Coming back from a held line, or from the page's turn: the program goes on.
    if (Asyncify.state === Asyncify.State.Rewinding) return Asyncify.handleSleep(() => {});
    const watch = Module['watch'];
    const held = watch && watch.line ? watch.line({ line, scope, file: steppingFileOf(scope), memory: HEAPU8 }) : null;
    if (held && typeof held.then == 'function') {
      return Asyncify.handleSleep((goOn) => held.then(() => {
        pageTurns.since = performance.now();
        goOn();
      }, () => goOn()));
    }
    // Running on without stopping here (to a line, or free): the page has its turn every few milliseconds.
    if (pageTurns.due()) return pageTurns.take(0);
  },
  stepping_enter__deps: ['$steppingFacts'],
  stepping_enter: function (name, file, facts) {
    // The unit of the function running, for the hooks its code calls until it returns.
    const read = steppingFacts(facts);
    if (!steppingFacts.stack) steppingFacts.stack = [];
    steppingFacts.stack.push(read);
    steppingFacts.read = read;
    const watch = Module['watch'];
    if (!watch) return;
    const fileName = UTF8ToString(file);
    const own = read.files.find((each) => each.name === fileName);
    if (watch.enter) {
      watch.enter({ function: UTF8ToString(name), file: fileName, lines: own ? own.lines : read.lines,
        scopes: read.scopes, literals: read.literals, files: read.files, scopeFiles: read.scopeFiles });
    }
  },
  stepping_leave__deps: ['$steppingFacts'],
  stepping_leave: function () {
    const stack = steppingFacts.stack || [];
    stack.pop();
    if (stack.length > 0) steppingFacts.read = stack[stack.length - 1];
    const watch = Module['watch'];
    if (watch && watch.leave) watch.leave();
  },
  stepping_return__deps: ['$steppingFacts'],
  stepping_return: function (address, type) {
    const watch = Module['watch'];
    if (watch && watch.returned) watch.returned({ address, type: steppingFacts.read.types[type], memory: HEAPU8 });
  },
  stepping_variable__deps: ['$steppingFacts'],
  stepping_variable: function (address, description) {
    const watch = Module['watch'];
    if (!watch || !watch.variable) return;
    // Functions are entered before their variables are told: the facts are read by then.
    const { types, variables } = steppingFacts.read;
    let told = variables.get(description);
    if (!told) {
      told = JSON.parse(UTF8ToString(description));
      told.type = types[told.type];
      variables.set(description, told);
    }
    watch.variable(Object.assign({ address }, told));
  },
  stepping_call__deps: ['$steppingFacts'],
  stepping_call: function (name, line, type) {
    const watch = Module['watch'];
    if (watch && watch.call) {
      watch.call({ callee: UTF8ToString(name), line, type: type >= 0 ? steppingFacts.read.types[type] : null });
    }
  },
  stepping_heap__deps: ['$Asyncify', 'proc_exit'],
  stepping_heap: function (address, size) {
    // Not the program's: what Asyncify keeps while the program is held at a line.
    if (Asyncify.state !== Asyncify.State.Normal || address === Asyncify.currData) return;
    const watch = Module['watch'];
    if (!watch) return;
    // A block given back that is not held ends the run before the heap takes it.
    const status = size === 0 && watch.free ? watch.free({ address, memory: HEAPU8 }) : undefined;
    if (typeof status === 'number') _proc_exit(status);
    if (watch.heap) watch.heap({ address, size });
  },
  // A trap told to the watch, which gives the run's status, else the trap
  // goes on as it would (the module's own end).
  $steppingTrap__deps: ['proc_exit'],
  $steppingTrap: function (event) {
    const watch = Module['watch'];
    if (!watch || !watch.trap) return;
    const status = watch.trap(Object.assign({ memory: HEAPU8 }, event));
    if (typeof status === 'number') _proc_exit(status);
  },
  stepping_divide__deps: ['$steppingTrap'],
  stepping_divide: function (kind, bits, line, divisor, remainder) {
    if (kind === 0) return;
    steppingTrap({ kind: 'divide', line, bits, divisor: UTF8ToString(divisor), overflow: kind === 2,
      remainder: remainder !== 0 });
  },
  stepping_stack__deps: ['$steppingTrap'],
  stepping_stack: function (stack, end) {
    const watch = Module['watch'];
    if (!watch) return;
    // Room left for what the frame's own calls into the run-time need.
    if (stack < end + 1024) steppingTrap({ kind: 'stack', stack, end });
    else if (watch.frame) watch.frame({ stack, end });
  },
  stepping_refused: function (size) {
    const watch = Module['watch'];
    if (watch && watch.refused) watch.refused({ size });
  },
  // abort() and a failed assert(), said by the watch before the module's own end.
  abort__deps: ['$steppingTrap'],
  abort__sig: 'v',
  abort: function () {
    steppingTrap({ kind: 'abort' });
    abort('');
  },
  __assert_fail__deps: ['$steppingTrap'],
  __assert_fail__sig: 'viiii',
  __assert_fail: function (condition, file, line, func) {
    steppingTrap({ kind: 'assert', condition: UTF8ToString(condition), file: UTF8ToString(file), line,
      function: UTF8ToString(func) });
    abort(`Assertion failed: ${UTF8ToString(condition)}`);
  },
  stepping_within__deps: ['proc_exit'],
  stepping_within: function (address, size, write, line, variable, extent, description) {
    const watch = Module['watch'];
    if (!watch || !watch.within || (address >= variable && address + size <= variable + extent)) return;
    const words = JSON.parse(UTF8ToString(description));
    const status = watch.within(Object.assign(words, { address, size, write: write !== 0, line, variable, extent,
      memory: HEAPU8 }));
    if (typeof status === 'number') _proc_exit(status);
  },
  stepping_element__deps: ['proc_exit'],
  stepping_element: function (address, size, write, line, start, count, element) {
    const watch = Module['watch'];
    if (!watch || !watch.element || (address >= start && address + size <= start + count * element)) return;
    const status = watch.element({ address, size, write: write !== 0, line, start, count, element, memory: HEAPU8 });
    if (typeof status === 'number') _proc_exit(status);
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
