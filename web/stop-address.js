// The page's address may name a stop of a program, as #kestrune-stop-12: the
// page opened at it, or its address changed to it, runs that program to that
// stop (its 12th line run) and shows it. An address of that form with no
// stop's number in it is said so; any other address changes nothing.
// An exercise is named the same way: #kestrune-stop-31-fill opens the 31st
// stop with "Fill in this stop" on, #moravane-predict (or
// #moravane-stop-12-predict) with "Predict before each Step" on.
// Loaded with the page, so that a link works at once; the rest of a stop's
// link comes with the stepping code (stop-link.js).

const MODES = ['fill', 'predict'];

export const StopAddress = {
  // The address of a stop, with an exercise's mode ('fill', 'predict') if given.
  of(program, number, mode = null) {
    return `#${program}-stop-${number}${mode ? `-${mode}` : ''}`;
  },

  // The address that turns predicting on from the program's start.
  predicting(program) {
    return `#${program}-predict`;
  },

  // The <iframe> markup of the embed page (embed.html) at `hash`, titled `title`.
  embedCode(hash, title) {
    const source = new URL(`embed.html${hash}`, window.location.href).href;
    const escaped = (text) => text.replace(/&/g, '&amp;').replace(/"/g, '&quot;').replace(/</g, '&lt;');
    return `<iframe src="${escaped(source)}" title="${escaped(title)}" width="800" height="600"></iframe>`;
  },

  // { program, number, mode } as `hash` names them, or null; number 0 when
  // the address has a program's stop form (#NAME-stop-…) but no stop's
  // number; number null for #NAME-predict, which names no stop.
  read(hash) {
    const predict = /^#([a-z]+)-predict$/.exec(hash);
    if (predict) return { program: predict[1], number: null, mode: 'predict' };
    const form = /^#([a-z]+)-stop-(.*)$/s.exec(hash);
    if (!form) return null;
    const stop = /^([1-9][0-9]*)(?:-([a-z]+))?$/.exec(form[2]);
    const mode = stop?.[2] ?? null;
    if (!stop || (mode && !MODES.includes(mode))) return { program: form[1], number: 0, mode: null };
    const number = Number(stop[1]);
    return { program: form[1], number: Number.isSafeInteger(number) ? number : 0, mode };
  },

  // programs: each program's controls by its name in the address. The
  // program named is brought into view, the keyboard on its Step; an
  // address that names it but no stop of it is said so in its status; an
  // exercise's mode is turned on (controls.exercises, exercise-switch.js).
  follow(programs) {
    const go = () => {
      const named = StopAddress.read(window.location.hash);
      const controls = named && Object.hasOwn(programs, named.program) ? programs[named.program] : null;
      if (!controls) return;
      controls.stepButton.closest('section')?.scrollIntoView();
      controls.stepButton.focus({ preventScroll: true });
      if (named.mode === 'predict') controls.exercises?.predict(true);
      if (named.mode === 'fill' && named.number > 0) controls.exercises?.fill(named.number);
      if (named.number > 0) controls.runToStop(named.number);
      else if (named.number === 0) controls.namesNoStop(window.location.hash);
    };
    window.addEventListener('hashchange', go);
    go();
  },
};
