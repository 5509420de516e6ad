// `--set NAME=VALUE` as envfilter takes it, read by the tool's own reader compiled into the module
// (web/settings_export.cpp over cli/session/set_reader.cpp): a parameter by name (any case; '-',
// '_', spaces and tabs between words alike) or by index; a value from 0 to 1, or one in the unit
// the parameter's display shows ("2.4kHz", "50 %", "-52.5dB", "63.5ms", "0.2s"). A refusal is an
// Error with `usage` set, in envfilter's words. The page's typed values go through the same
// reader (readValue).

// Each line's reader: the module and the instance's parameter names, and the line's index.
const kReader = Symbol('reader');

function usageError(message) {
  return Object.assign(new Error(message), { usage: true });
}

function parameterNames(effect) {
  return Array.from({ length: effect.numParams }, (_, i) => effect.parameterName(i));
}

// Runs read(exports, text pointers...) over the module's reader, given `names`, with each of
// `texts` in the module's memory; { value, index } or { error }.
function readInModule(effects, names, texts, read) {
  const e = effects.exports;
  const pointers = [];
  try {
    e.set_clear();
    for (const name of names) {
      pointers.push(effects.allocText(name));
      if (!e.set_add_parameter(pointers.at(-1))) return { error: effects.readText(e.set_error()) };
    }
    const given = texts.map((text) => effects.allocText(text));
    pointers.push(...given);
    if (!read(e, ...given)) return { error: effects.readText(e.set_error()) };
    return { index: e.set_index(), value: e.set_value() };
  } finally {
    pointers.forEach((pointer) => effects.free(pointer));
  }
}

// Each parameter's units, read from `effect` (a Plugin; its values are put back): { label,
// minimum, maximum }, the label and the units its display shows at 0 and at 1, or null for a
// parameter whose display shows no number at either end. An entry also carries what readValue
// needs to read a value for its parameter.
export function displayLines(effect) {
  const names = parameterNames(effect);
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
    const line = known ? { label, minimum, maximum } : null;
    if (line) Object.defineProperty(line, kReader, { value: { effects: effect.effects, names, index: i } });
    lines.push(line);
  }
  return lines;
}

// The number a display text shows ("  2400", "-52.5", "50%"), or NaN.
function displayNumber(text) {
  const match = /^\s*([+-]?\d+(?:\.\d+)?)/.exec(text);
  return match ? Number(match[1]) : NaN;
}

// What `valueText` (a --set value) gives: { value } or { error }, the refusal without its
// "--set ...: " in front. `name` is the parameter's name as written; line() gives its displayLines
// entry. With `inUnits` a bare number is in the parameter's own unit, as the page's typed values
// are. (`effectName` is the effect's name for the parameter; the reader has it already.)
export function readValue(valueText, name, effectName, line,
  { allowOutOfRange = false, inUnits = false } = {}) {
  const reader = line()?.[kReader];
  if (!reader) return { error: `"${effectName}" has no units to read a value in` };
  const { value, error } = readInModule(reader.effects, reader.names, [name, valueText],
    (e, namePointer, valuePointer) => e.set_read_value(reader.index, namePointer, valuePointer,
      allowOutOfRange ? 1 : 0, inUnits ? 1 : 0));
  return error === undefined ? { value } : { error };
}

// A stored value as `--set` reads one for a parameter that has no units (a number from 0 to 1,
// nothing else: `0x1`, `inf` and units are refused), through `effect`'s module (a Plugin):
// { value } or { error }.
export function readStoredValue(effect, valueText) {
  const { value, error } = readInModule(effect.effects, ['stored value'], ['stored value', valueText],
    (e, namePointer, valuePointer) => e.set_read_value(0, namePointer, valuePointer, 0, 0));
  return error === undefined ? { value } : { error };
}

// One --set, resolved against `effect` (a Plugin): { index, value }; throws a usage error.
export function parseAssignment(effect, text, { allowOutOfRange = false } = {}) {
  const result = readInModule(effect.effects, parameterNames(effect), [text],
    (e, textPointer) => e.set_read_assignment(textPointer, allowOutOfRange ? 1 : 0));
  if (result.error !== undefined) throw usageError(result.error);
  return { index: result.index, value: result.value };
}
