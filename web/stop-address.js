// The page's address may name a stop of a program, as #kestrune-stop-12: the
// page opened at it, or its address changed to it, runs that program to that
// stop (its 12th line run) and shows it. An address of that form with no
// stop's number in it is said so; any other address changes nothing.
// Loaded with the page, so that a link works at once; the rest of a stop's
// link comes with the stepping code (stop-link.js).

export const StopAddress = {
  of(program, number) {
    return `#${program}-stop-${number}`;
  },

  // { program, number } as `hash` names them, or null; number 0 when the
  // address has a program's stop form (#NAME-stop-…) but no stop's number.
  read(hash) {
    const form = /^#([a-z]+)-stop-(.*)$/s.exec(hash);
    if (!form) return null;
    const number = /^[1-9][0-9]*$/.test(form[2]) ? Number(form[2]) : 0;
    return { program: form[1], number: Number.isSafeInteger(number) ? number : 0 };
  },

  // programs: each program's controls by its name in the address. The
  // program named is brought into view, the keyboard on its Step; an
  // address that names it but no stop of it is said so in its status.
  follow(programs) {
    const go = () => {
      const named = StopAddress.read(window.location.hash);
      const controls = named && Object.hasOwn(programs, named.program) ? programs[named.program] : null;
      if (!controls) return;
      controls.stepButton.closest('section')?.scrollIntoView();
      controls.stepButton.focus({ preventScroll: true });
      if (named.number > 0) controls.runToStop(named.number);
      else controls.namesNoStop(window.location.hash);
    };
    window.addEventListener('hashchange', go);
    go();
  },
};
