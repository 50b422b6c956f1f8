// The page's address may name a stop of a program, as #kestrune-stop-12: the
// page opened at it, or its address changed to it, runs that program to that
// stop (its 12th line run) and shows it. Any other address changes nothing.
// Loaded with the page, so that a link works at once; the rest of a stop's
// link comes with the stepping code (stop-link.js).

export const StopAddress = {
  of(program, number) {
    return `#${program}-stop-${number}`;
  },

  // { program, number } as `hash` names them, or null.
  read(hash) {
    const found = /^#([a-z]+)-stop-([1-9][0-9]*)$/.exec(hash);
    const number = found ? Number(found[2]) : 0;
    return Number.isSafeInteger(number) && number > 0 ? { program: found[1], number } : null;
  },

  // programs: each program's controls by its name in the address. The
  // program named is brought into view, the keyboard on its Step.
  follow(programs) {
    const go = () => {
      const named = StopAddress.read(window.location.hash);
      const controls = named && Object.hasOwn(programs, named.program) ? programs[named.program] : null;
      if (!controls) return;
      controls.stepButton.closest('section')?.scrollIntoView();
      controls.stepButton.focus({ preventScroll: true });
      controls.runToStop(named.number);
    };
    window.addEventListener('hashchange', go);
    go();
  },
};
