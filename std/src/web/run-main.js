// Appended to the module of a program on the std layer (std/CMakeLists.txt).
// A plain C++ program ends by returning from main, also after a wait for
// input; but once a wait has suspended main, what it returns reaches no one
// who would end the run. So the module starts main itself once it is ready,
// waits for it to return however often it waits for input, and ends the run
// with its status as exit() does: the functions registered to run at exit
// run, what the streams hold is written, and the page is told (onExit).
// Anything else thrown out of the run (a page side that failed it) ends it
// as it would end main started the usual way (handleException: quit).
addOnPostRun(() => {
  // argv: the program's name, then the null that ends the list.
  const name = new TextEncoder().encode(thisProgram);
  const argv = stackAlloc(8 + name.length + 1);
  HEAPU8.set(name, argv + 8);
  HEAPU8[argv + 8 + name.length] = 0;
  HEAP32[argv >> 2] = argv + 8;
  HEAP32[(argv >> 2) + 1] = 0;
  // exit() ends the run by throwing ExitStatus, which goes no further.
  const end = (status) => {
    try {
      _exit(status);
    } catch (thrown) {
      handleException(thrown);
    }
  };
  let status;
  try {
    status = _main(1, argv);
  } catch (thrown) {
    handleException(thrown);
    return;
  }
  if (Asyncify.currData) Asyncify.whenDone().then(end, handleException);
  else end(status);
});
