// The effect's settings in the page's address, so that a link brings them back:
//   #program=1&cutoff=0.3&raise-time=0.25
// Each parameter by its name as `envfilter render --set` takes it (any case, '-' for a space) and
// its stored value from 0 to 1, written with the fewest digits that give the same 32-bit float,
// and read as `envfilter --set` reads a stored value (`effect.readStored`, host/settings.mjs's
// readStoredValue in the page).

const kProblemsNamed = 5;  // a summary of what was left out names this many

export function addressName(name) {
  return name.trim().toLowerCase().replace(/[ _]+/g, '-');
}

export function shortestFloatText(value) {
  for (let digits = 1; digits <= 9; digits++) {
    const text = String(Number(value.toPrecision(digits)));
    if (Math.fround(Number(text)) === value) return text;
  }
  return String(value);
}

// `effect` gives the names and values; returns the hash text (without '#').
export function settingsHash(effect) {
  const parts = [`program=${effect.program}`];
  for (let i = 0; i < effect.count; i++) {
    parts.push(`${addressName(effect.name(i))}=${shortestFloatText(effect.value(i))}`);
  }
  return parts.join('&');
}

// Reads a hash into { program, values: Map(index -> value), problems: [text] }. A part that names
// no parameter, or a value that is not a number from 0 to 1, is left out and named in `problems`.
export function parseSettingsHash(hash, effect) {
  const result = { program: null, values: new Map(), problems: [] };
  const text = hash.replace(/^#/, '');
  if (text === '') return result;
  const names = new Map();
  for (let i = 0; i < effect.count; i++) names.set(addressName(effect.name(i)), i);
  for (const part of text.split('&')) {
    if (part === '') continue;
    const equals = part.indexOf('=');
    let key = part, valueText = '';
    if (equals >= 0) {
      key = part.slice(0, equals);
      valueText = part.slice(equals + 1);
    }
    try {
      key = addressName(decodeURIComponent(key));
      valueText = decodeURIComponent(valueText);
    } catch {
      result.problems.push(part);
      continue;
    }
    if (key === 'program') {
      const number = /^\d{1,6}$/.test(valueText) ? Number(valueText) : NaN;
      if (Number.isInteger(number) && number >= 0 && number < effect.programCount) result.program = number;
      else result.problems.push(part);
      continue;
    }
    const read = effect.readStored(valueText);
    const number = read.error ? NaN : read.value;
    if (names.has(key) && number >= 0 && number <= 1) {
      result.values.set(names.get(key), number === 0 ? 0 : Math.fround(number));
    } else {
      result.problems.push(part);
    }
  }
  return result;
}

// What was left out, in a line: the first few parts and how many more.
export function problemsSummary(problems) {
  const shown = problems.slice(0, kProblemsNamed).map((p) => (p.length > 40 ? `${p.slice(0, 40)}…` : p));
  const more = problems.length - shown.length;
  return shown.join(', ') + (more > 0 ? ` and ${more} more` : '');
}
