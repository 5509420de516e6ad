// `--set NAME=VALUE` as envfilter takes it: a parameter by name (any case; '-', '_', spaces and
// tabs between words alike) or by index, a value from 0 to 1 (a decimal number, rounded to the
// nearest float). A refusal is an Error with `usage` set, in envfilter's words.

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

export function parseAssignment(effect, text, { allowOutOfRange = false } = {}) {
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
  const value = DECIMAL.test(valueText) ? Math.fround(Number(valueText)) : NaN;
  if (value === Infinity || value === -Infinity) {
    throw usageError(`--set ${text}: "${valueText}" is too large for a float`);
  }
  if (Number.isNaN(value)) throw usageError(`--set ${text}: "${valueText}" is not a number`);
  if (!(value >= 0 && value <= 1) && !allowOutOfRange) {
    throw usageError(`--set ${text}: ${valueText} lies outside 0 to 1 (add --allow-out-of-range ` +
      'to pass it on anyway)');
  }
  return { index, value };
}
