// Run in the page (page.evaluate): the line number of the first line of code
// after the loop whose first line matches `pattern` (a regular expression's
// source), in the program's source as the page shows it.
export function lineAfterLoop(program, pattern) {
  const lines = window.programSources[program].text.split('\n');
  let line = lines.findIndex((text) => new RegExp(pattern).test(text));
  for (let depth = 0; ; ++line) {
    depth += (lines[line].match(/{/g) ?? []).length - (lines[line].match(/}/g) ?? []).length;
    if (depth === 0) break;
  }
  while (!/^\s*[^\s/]/.test(lines[++line]));
  return line + 1;
}
