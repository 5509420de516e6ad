// The six controls: each shows the effect's own name, display text and unit label, and moves the
// stored value from 0 to 1 as a host's slider does. A field beside it takes a value in display
// units, as `envfilter --set` takes one: the display's line from its ends (the texts the effect
// shows at 0 and at 1) gives the stored value, so the page holds no copy of any parameter's range.

import { shortestFloatText } from './settings-address.mjs';

const kSliderSteps = 1000;

// The number a display text shows ("  2400", "-52.5", "50%"), or NaN.
export function displayNumber(text) {
  const match = /^\s*([+-]?\d+(?:\.\d+)?)/.exec(text);
  return match ? Number(match[1]) : NaN;
}

// The line of each parameter's display, read from a scratch instance: the units at 0 and at 1.
export function displayLines(scratch) {
  const lines = [];
  for (let i = 0; i < scratch.count; i++) {
    const keep = scratch.value(i);
    scratch.setValue(i, 0);
    const low = displayNumber(scratch.display(i));
    scratch.setValue(i, 1);
    const high = displayNumber(scratch.display(i));
    scratch.setValue(i, keep);
    lines.push({ low, high });
  }
  return lines;
}

// The unit words a typed value may end with, as `envfilter --set` takes them (any case, with or
// without a space before): each for the label of the parameters it suits, and its size there.
const kUnitWords = { hz: ['Hz', 1], khz: ['Hz', 1000], '%': ['%', 1], db: ['dB', 1], ms: ['ms', 1], s: ['ms', 1000] };

// The stored value for a typed text in display units ("2400", "2.4kHz", "-52.5 dB"), as
// `envfilter --set` maps a value in units: the number times its unit's size, as a float, then
// along the display's line. Gives { value } or { error }.
export function typedValue(text, line, label) {
  const match = /^\s*([+-]?(?:\d+\.?\d*|\.\d+)(?:[eE][+-]?\d+)?)\s*([a-zA-Z%]*)\s*$/.exec(text);
  const lowest = Math.min(line.low, line.high), highest = Math.max(line.low, line.high);
  const range = `${lowest} to ${highest}${label ? ` ${label}` : ''}`;
  if (!match) return { error: `"${text.trim()}" is not a number (${range})` };
  let size = 1;
  if (match[2] !== '') {
    const word = kUnitWords[match[2].toLowerCase()];
    if (!word || word[0] !== label) return { error: `"${text.trim()}": the value is in ${label || 'no unit'} (${range})` };
    size = word[1];
  }
  const units = Math.fround(Number(match[1]) * size);
  if (!(units >= lowest && units <= highest)) return { error: `${units} ${label} lies outside ${range}` };
  return { value: Math.fround((units - line.low) / (line.high - line.low)) };
}

// Builds the controls into `container`. `effect` is the page's instance; `onChange(index, value)`
// is called after the page's instance took a new value.
export function buildControls(container, effect, lines, onChange, onError) {
  container.replaceChildren();
  const rows = [];
  for (let i = 0; i < effect.count; i++) {
    const name = effect.name(i);
    const label = effect.label(i).trim();
    const id = `param-${i}`;
    const box = document.createElement('div');
    box.className = 'control';
    box.innerHTML = `
      <div class="head">
        <label class="name" for="${id}"></label>
        <output id="${id}-display" for="${id}" aria-live="off"></output>
      </div>
      <input id="${id}" type="range" min="0" max="1" step="${1 / kSliderSteps}">
      <div class="typed">
        <label for="${id}-typed">Type a value</label>
        <input id="${id}-typed" type="text" inputmode="decimal" autocomplete="off" spellcheck="false">
        <span class="unit"></span>
      </div>`;
    box.querySelector('label.name').textContent = name;
    box.querySelector('.unit').textContent = label;
    const slider = box.querySelector('input[type="range"]');
    const typed = box.querySelector(`#${id}-typed`);
    typed.setAttribute('aria-label', `${name} in ${label || 'units'}`);
    slider.addEventListener('input', () => {
      effect.setValue(i, Math.fround(Number(slider.value)));
      onChange(i);
    });
    const take = () => {
      const result = typedValue(typed.value, lines[i], label);
      if (result.error) {
        onError(`${name}: ${result.error}.`);
        return;
      }
      effect.setValue(i, result.value);
      onChange(i);
    };
    typed.addEventListener('change', take);
    typed.addEventListener('keydown', (event) => { if (event.key === 'Enter') take(); });
    container.append(box);
    rows.push({ slider, typed, output: box.querySelector('output'), label });
  }
  return {
    // Shows the instance's current values and texts (and keeps them, exactly, in data-value and
    // data-display for the tests).
    refresh() {
      rows.forEach((row, i) => {
        const value = effect.value(i);
        const display = effect.display(i);
        row.slider.value = String(value);
        row.slider.dataset.value = shortestFloatText(value);
        row.output.dataset.display = display;
        // "50%" says its unit already.
        const shown = display.trim();
        row.output.value = shown.endsWith(row.label) ? shown : `${shown} ${row.label}`;
        row.slider.setAttribute('aria-valuetext', row.output.value);
        const bare = row.label && shown.endsWith(row.label) ? shown.slice(0, -row.label.length) : shown;
        if (document.activeElement !== row.typed) row.typed.value = bare;
      });
    },
  };
}
