// How a learner's answer is held against the program's own value, leniently
// as a teacher marks it: a number in decimal or in 0x hex, a character by its
// code or itself, a string by its text with or without its quotes, `null`
// for a null pointer; what a line writes as written, its line end aside.

const number = (text) => {
  const trimmed = text.trim().replace(/_/g, '');
  if (/^[-+]?\d+$/.test(trimmed)) return BigInt(trimmed);
  const hex = /^([-+]?)0x([0-9a-f]+)$/i.exec(trimmed);
  if (hex) return (hex[1] === '-' ? -1n : 1n) * BigInt(`0x${hex[2]}`);
  return null;
};

export const Answers = {
  // Whether `answer` says the value the program's row reads as `truth`.
  sameValue(answer, truth) {
    const given = String(answer ?? '').trim();
    const value = String(truth ?? '').trim();
    if (given === '') return false;
    if (given === value) return true;
    const whole = number(value);
    if (whole !== null) return number(given) === whole;
    // A character: "90 'Z'" as 90, 0x5A, 'Z' or Z.
    const character = /^(-?\d+) '(.*)'$/.exec(value);
    if (character) {
      return number(given) === BigInt(character[1]) || given === `'${character[2]}'` || given === character[2];
    }
    // A string: its text, quoted or not.
    if (/^".*"$/s.test(value)) return given === value.slice(1, -1) || `"${given}"` === value;
    if (value === 'true' || value === 'false') return given.toLowerCase() === value;
    if (value !== '' && !Number.isNaN(Number(value))) return Number(given) === Number(value);
    return given.replace(/\s+/g, ' ') === value.replace(/\s+/g, ' ');
  },

  // Whether what the learner says a line writes is what it wrote, the line end aside.
  sameOutput(answer, written) {
    const strip = (text) => String(text ?? '').replace(/\r?\n$/, '').replace(/\r$/, '');
    return strip(answer) === strip(written) && strip(written) !== '';
  },

  // Whether a pointer's target chosen (a box's name, `null`, `freed`, `unknown`) is the one it has.
  sameTarget(answer, target) {
    return String(answer ?? '') !== '' && String(answer) === String(target);
  },
};
