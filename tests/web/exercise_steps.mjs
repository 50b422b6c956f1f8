// What the tests of the exercises share: a line of the source run to (from
// wherever the program is stopped, or from the start) and the stop just
// before it runs, and the sentence said under the picture.
import { clickLine } from './browser.mjs';
import { lineOf, shown, waitForStop } from './stops.mjs';

// Stopped just before the first line matching `pattern` runs (run to, unless
// the program is stopped there already): what the page shows then.
export async function stopBefore(page, program, pattern) {
  const line = await lineOf(page, program, pattern);
  if (line === 0) throw new Error(`no line of ${program}'s source matches ${pattern}`);
  const state = await shown(page, program);
  if (state.line === line && / stopped at line /.test(state.status)) return state;
  await clickLine(page, program, line);
  return waitForStop(page, program, state.passed);
}

// The line's effect as the page says it under the picture; null when none is shown.
export const effectOf = (page, program) => page.evaluate((program) => {
  const effect = document.querySelector(`#${program}-memory [data-effect]`);
  return effect && !effect.hidden && effect.getBoundingClientRect().height > 0 ? effect.textContent : null;
}, program);
