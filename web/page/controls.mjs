// A control for each parameter: each shows the effect's own name, display text and unit label, and moves the
// stored value from 0 to 1 as a host's slider does. A field beside it takes a value in display
// units, read as `envfilter --set` reads one (host/settings.mjs; a bare number is in the unit
// shown beside the field): the display's line from its ends (the texts the effect shows at 0
// and at 1) gives the stored value, so the page holds no copy of any parameter's range or unit.

import { readValue } from '../host/settings.mjs';
import { shortestFloatText } from './settings-address.mjs';

const kSliderSteps = 1000;  // what a pointer can reach
// Arrow keys move a slider by a hundredth of its range, a thousandth with Shift; Page Up and
// Page Down by a tenth.
const kKeySteps = { ArrowRight: 0.01, ArrowUp: 0.01, ArrowLeft: -0.01, ArrowDown: -0.01, PageUp: 0.1, PageDown: -0.1 };

// Builds the controls into `container`. `effect` is the page's instance, `lines` the units of
// each parameter (displayLines of host/settings.mjs); `onChange(index, { settled })` is called
// after the page's instance took a new value (settled: false while a slider is dragged), and
// `onError(index, text)` when a typed value is refused.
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
      onChange(i, { settled: false });
    });
    slider.addEventListener('change', () => onChange(i, { settled: true }));
    slider.addEventListener('keydown', (event) => {
      const step = kKeySteps[event.key];
      if (step === undefined || event.altKey || event.ctrlKey || event.metaKey) return;
      event.preventDefault();
      const fine = event.shiftKey && event.key.startsWith('Arrow') ? 0.1 : 1;
      const value = Math.min(1, Math.max(0, Number(slider.value) + step * fine));
      effect.setValue(i, Math.fround(Number(value.toFixed(4))));
      onChange(i, { settled: true });
    });
    // Enter, then the change on leaving the field, take a text once.
    let taken = null;
    const take = () => {
      const text = typed.value.trim();
      if (text === taken) return;
      taken = text;
      const result = readValue(text, name, name, () => lines[i], { inUnits: true });
      if (result.error) {
        onError(i, `${name}: ${result.error}.`);
        return;
      }
      effect.setValue(i, result.value);
      onChange(i, { settled: true });
    };
    typed.addEventListener('input', () => { taken = null; });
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
