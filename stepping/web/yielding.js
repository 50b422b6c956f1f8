// The page's turns while a program runs, and its end at the page's word.
// Linked into every program's modules, shipped and stepping alike.
//
// yield_to_page(): called by a program's own code each time the
//   countdown that the yield pass (stepping/plugin/yield_pass.cpp) puts at
//   its functions' entries and its loops' heads runs out; gives the next
//   countdown, sized so that calls come about once a millisecond. Once some
//   milliseconds have passed since the page last had its turn, the program is
//   suspended (Asyncify) until the page has had one: a message posted to
//   itself, a task of its own that comes after whatever the page has waiting
//   (a click, a key, a frame to draw), without a timer's clamp of 4 ms;
//   and where the page's side gives Module.settled(), once what the program
//   wrote is shown, so that one that writes without end does not outrun it.
// The stepping build's stepping_line takes the same turns (pageTurns).
//
// Module.stop(status): ends the run at once wherever the program is
//   suspended (taking its turn, at a line, waiting for its input), as a
//   signal ends a process: the page is told the status (onExit), no handler
//   registered to run at its exit runs, and nothing resumes it. Gives
//   whether it ended the run (not when it had ended already).
mergeInto(LibraryManager.library, {
  // Included in every module, whether its code takes turns or not (web_module).
  page_stop__postset: `
    Module['stop'] = function (status) {
      if (ABORT) return false;
      EXITSTATUS = status;
      ABORT = true;
      if (Module['onExit']) Module['onExit'](status);
      return true;
    };`,
  page_stop: function () {},
  $pageTurns__deps: ['$Asyncify', '$handleException'],
  $pageTurns: {
    // How long the program runs between the page's turns, in milliseconds.
    every: 8,
    since: 0,
    channel: null,
    wakeUp: null,
    // yield_to_page's countdown (0 until its first call) and when it was last called.
    countdown: 0,
    asked: 0,
    due: function () {
      return performance.now() - pageTurns.since >= pageTurns.every && !pageTurns.tooDeep();
    },
    // Whether the program is more calls deep than Asyncify keeps while the
    // page has its turn (what web_module gives it, ASYNCIFY_STACK_SIZE): a
    // recursion that deep goes on without the turn, rather than end in a
    // trap of Asyncify's own; one that never ends runs out of stack soon.
    deepest: 256,
    tooDeep: function () {
      const limit = Error.stackTraceLimit;
      Error.stackTraceLimit = pageTurns.deepest + 2;
      const frames = (new Error().stack || '').split('\n').length - 1;
      Error.stackTraceLimit = limit;
      return frames > pageTurns.deepest;
    },
    // Suspends the program until the page has had its turn; it then goes on
    // with `value` as the suspended call's result.
    take: function (value) {
      return Asyncify.handleSleep((wakeUp) => {
        if (!pageTurns.channel) {
          pageTurns.channel = new MessageChannel();
          pageTurns.channel.port1.onmessage = () => {
            const goOn = pageTurns.wakeUp;
            pageTurns.wakeUp = null;
            pageTurns.since = performance.now();
            // The program's end (exit) or a trap on the way after it resumed
            // ends the run as it would have ended it without the turn.
            try {
              goOn(pageTurns.value);
            } catch (thrown) {
              try { handleException(thrown); } catch (ended) { /* reported through quit */ }
            }
          };
        }
        pageTurns.wakeUp = wakeUp;
        pageTurns.value = value;
        // What it wrote shown first, where the page's side can tell (Module.settled).
        const post = () => pageTurns.channel.port2.postMessage(0);
        const settled = Module['settled'] ? Module['settled']() : null;
        if (settled && typeof settled.then == 'function') settled.then(post, post);
        else post();
      });
    },
  },
  yield_to_page__deps: ['$pageTurns', '$Asyncify'],
  yield_to_page: function () {
    const state = pageTurns;
    if (Asyncify.state === Asyncify.State.Rewinding) {
      state.asked = performance.now();
      return Asyncify.handleSleep(() => {});
    }
    const now = performance.now();
    if (state.countdown === 0) {
      state.countdown = 1024;
      pageTurns.since = now;
    } else if (now - state.asked < 0.5) {
      state.countdown = Math.min(state.countdown * 2, 1 << 24);
    } else if (now - state.asked > 2) {
      state.countdown = Math.max(state.countdown >> 1, 16);
    }
    state.asked = now;
    if (!pageTurns.due()) return state.countdown;
    return pageTurns.take(state.countdown);
  },
});
