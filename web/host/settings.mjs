// `--set NAME=VALUE` as envfilter takes it: a parameter by name (any case; '-', '_', spaces and
// tabs between words alike) or by index; a value from 0 to 1 (a decimal number, rounded to the
// nearest float), or one in the unit the parameter's display shows ("2.4kHz", "50 %", "-52.5dB",
// "63.5ms", "0.2s"; any case, with or without a space). A refusal is an Error with `usage` set,
// in envfilter's words. The page's typed values go through the same reading (valueInUnits).
//
// A parameter's units come from the effect itself: its label, and the line of its display from
// the text it shows at 0 to the one it shows at 1 (displayLines), the line a stored value is
// shown on and a value in units maps back along.

import { Plugin } from './plugin.mjs';

// "Raise time", "raise-time", "RAISE_TIME" and " raise  time " all become "raise time".
export function normalizedName(name) {
  return name.split(/[ \t_-]+/).filter((word) => word !== '').join(' ').toLowerCase();
}

function usageError(message) {
  return Object.assign(new Error(message), { usage: true });
}

function parameterList(effect) {
  return Array.from({ length: effect.numParams },
    (_, i) => `${i} "${effect.parameterName(i)}"`).join(', ');
}

export function findParameter(effect, name) {
  const wanted = normalizedName(name);
  if (wanted === '') return -1;
  for (let i = 0; i < effect.numParams; i++) {
    if (normalizedName(effect.parameterName(i)) === wanted) return i;
  }
  return -1;
}

// A decimal number as a whole (leading white space allowed, as strtof allows it), or null.
const DECIMAL = /^\s*[+-]?(\d+\.?\d*|\.\d+)([eE][+-]?\d+)?$/;

// The units a value may be written in, each for the label of the parameters it suits, and its
// size in that label's unit.
export const UNIT_WORDS = [
  { word: 'Hz', label: 'Hz', size: 1 }, { word: 'kHz', label: 'Hz', size: 1000 },
  { word: '%', label: '%', size: 1 }, { word: 'dB', label: 'dB', size: 1 },
  { word: 'ms', label: 'ms', size: 1 }, { word: 's', label: 'ms', size: 1000 },
];

const sameWord = (a, b) => a.toLowerCase() === b.toLowerCase();

// C's "%.<digits>g" of a number, as the tool writes numbers in its refusals.
export function cNumberText(x, digits) {
  if (Number.isNaN(x)) return 'nan';
  if (!Number.isFinite(x)) return x < 0 ? '-inf' : 'inf';
  if (x === 0) return Object.is(x, -0) ? '-0' : '0';
  const [mantissa, exponentText] = x.toExponential(digits - 1).split('e');
  const exponent = Number(exponentText);
  const bare = (text) => (text.includes('.') ? text.replace(/\.?0+$/, '') : text);
  if (exponent < -4 || exponent >= digits) {
    return `${bare(mantissa)}e${exponent < 0 ? '-' : '+'}${String(Math.abs(exponent)).padStart(2, '0')}`;
  }
  return bare(x.toFixed(digits - 1 - exponent));
}

// "0 to 1", "-60 to 0": a range as the refusals give it.
export const rangeText = (minimum, maximum) => `${cNumberText(minimum, 6)} to ${cNumberText(maximum, 6)}`;

// The number a display text shows ("  2400", "-52.5", "50%"), or NaN.
export function displayNumber(text) {
  const match = /^\s*([+-]?\d+(?:\.\d+)?)/.exec(text);
  return match ? Number(match[1]) : NaN;
}

// Each parameter's units, read from `effect` (a Plugin; its values are put back): { label,
// minimum, maximum }, the label and the units its display shows at 0 and at 1, or null for a
// parameter whose display shows no number at either end.
export function displayLines(effect) {
  const lines = [];
  for (let i = 0; i < effect.numParams; i++) {
    const keep = effect.getParameter(i);
    effect.setParameter(i, 0);
    const minimum = displayNumber(effect.parameterDisplay(i));
    effect.setParameter(i, 1);
    const maximum = displayNumber(effect.parameterDisplay(i));
    effect.setParameter(i, keep);
    const label = effect.parameterLabel(i).trim();
    const known = label !== '' && Number.isFinite(minimum) && Number.isFinite(maximum) && minimum !== maximum;
    lines.push(known ? { label, minimum, maximum } : null);
  }
  return lines;
}

// The lines of a fresh instance of the module `effect` runs in, at the host's default rate (a
// time's display needs a rate at which it spans frames).
function freshLines(effect) {
  const scratch = Plugin.create(effect.effects);
  try {
    return displayLines(scratch);
  } finally {
    scratch.close();
  }
}

// A value and the unit written after it, if any: letters or '%' at the end that make one of the
// unit words, with or without spaces before them. { number, unit } (unit '' for none).
export function splitUnit(text) {
  const match = /^(.*?) *([a-zA-Z%]+)$/s.exec(text);
  if (!match || match[1] === '' && text.length === match[2].length ||
      !UNIT_WORDS.some(({ word }) => sameWord(word, match[2]))) {
    return { number: text, unit: '' };
  }
  return { number: match[1], unit: match[2] };
}

// The stored value for `number` (a decimal text) in `unit`, along `line` (displayLines), for the
// parameter `name`: { value } or { error } in the tool's words. A value outside the line's range
// is refused unless allowOutOfRange.
export function valueInUnits(number, unit, line, name, { allowOutOfRange = false } = {}) {
  if (line === null) {
    return { error: `"${name}" takes a value from 0 to 1 (the plug-in gives no range in units)` };
  }
  const word = UNIT_WORDS.find((w) => sameWord(w.word, unit) && w.label === line.label);
  const range = `${rangeText(line.minimum, line.maximum)} ${line.label}`;
  if (word === undefined) return { error: `${name} is in ${line.label} (${range})` };
  // A port takes a float in units.
  const units = Math.fround(Number(number) * word.size);
  if (!(units >= line.minimum && units <= line.maximum) && !allowOutOfRange) {
    return { error: `${cNumberText(units, 9)} ${line.label} lies outside ${name}'s ${range}` };
  }
  return { value: storedZero(Math.fround((units - line.minimum) / (line.maximum - line.minimum))) };
}

// -0 is stored as 0, which the display would show as "-0".
const storedZero = (value) => (value === 0 ? 0 : value);

// What `valueText` (a --set value) gives: { value } or { error }, the refusal without its
// "--set ...: " in front. `name` is the parameter's name as written, `effectName` the effect's;
// line() gives its displayLines entry, asked for only where a unit is needed. With `inUnits` a
// bare number is in the parameter's own unit, as the page's typed values are.
export function readValue(valueText, name, effectName, line,
  { allowOutOfRange = false, inUnits = false } = {}) {
  const { number: numberText, unit: written } = splitUnit(valueText);
  const unit = written === '' && inUnits ? line()?.label ?? '' : written;
  const number = DECIMAL.test(numberText) ? Math.fround(Number(numberText)) : NaN;
  if (number === Infinity || number === -Infinity) {
    return { error: `"${numberText}" is too large for a float` };
  }
  if (Number.isNaN(number)) {
    return { error: `"${valueText}" is not a number` +
      (written === '' ? '' : ` (units: ${UNIT_WORDS.map(({ word }) => word).join(', ')})`) };
  }
  if (unit !== '') return valueInUnits(numberText, unit, line(), effectName, { allowOutOfRange });
  if (!(number >= 0 && number <= 1) && !allowOutOfRange) {
    // A number in the unit's range was probably meant in the unit.
    const units = line();
    if (units && number >= units.minimum && number <= units.maximum) {
      return { error: `${numberText} lies outside 0 to 1, the stored value; for ${numberText} ` +
        `${units.label} write ${name}=${numberText}${units.label}` };
    }
    return { error: `${valueText} lies outside 0 to 1 (add --allow-out-of-range to pass it on anyway)` };
  }
  return { value: storedZero(number) };
}

// One --set, resolved against `effect` (a Plugin): { index, value }. `lines` (displayLines)
// spares reading the units again from a fresh instance of the module where they are needed.
export function parseAssignment(effect, text, { allowOutOfRange = false, lines = null } = {}) {
  const equals = text.indexOf('=');
  if (equals < 0) throw usageError(`--set ${text}: expected NAME=VALUE`);
  const name = text.slice(0, equals);
  const valueText = text.slice(equals + 1);
  let index;
  if (/^[0-9]+$/.test(name)) {
    index = Number(name);
    if (!(index < effect.numParams)) {
      throw usageError(`--set ${text}: no parameter ${name} (the effect has ${parameterList(effect)})`);
    }
  } else {
    index = findParameter(effect, name);
    if (index < 0) {
      throw usageError(`--set ${text}: unknown parameter "${name}" (the effect has ` +
        `${parameterList(effect)})`);
    }
  }
  const lineOf = () => (lines ??= freshLines(effect))[index];
  const result = readValue(valueText, name, effect.parameterName(index), lineOf, { allowOutOfRange });
  if (result.error !== undefined) throw usageError(`--set ${text}: ${result.error}`);
  return { index, value: result.value };
}
