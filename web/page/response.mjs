// What the filter does to the spectrum for the current settings, measured through the plug-in
// itself: an instance of its own (the probe) runs on noise, quiet (far below any threshold: the
// filter at rest) and at full scale (the cutoff the loudest input reaches), and the gain from
// input to output is drawn against frequency, 30 Hz to 20 kHz on the live trace's log scale.
// Nothing of the filter is computed here: a change in the DSP shows in the picture.
import { Plugin } from '../host/plugin.mjs';
import FFT from './vendor/fft.mjs';

const kRate = 48000;
const kSize = 2048;                       // the analysis window, and the probe's block
const kSettleFrames = kRate / 2;          // the envelope settles before the windows are taken
const kWindows = 24;
const kLevels = [['at rest', 1e-6, '#55566a'], ['at full scale', 1, '#8a2c0c']];
const kLowHz = 30, kHighHz = 20000;
const kTopDb = 24, kBottomDb = -48;
const kPassDb = 9;                        // an edge: the highest frequency this near the best gain

// Measures the response of a fresh `probe` set to `values` to noise of peak `level`: the gain in
// dB of each FFT bin (the cross spectrum over the input's, summed over windows).
function measure(probe, values, level, fft) {
  probe.stop();
  values.forEach((v, i) => probe.setParameter(i, v));
  probe.setProgram(probe.program());  // starts the filter from silence with these values
  probe.start();
  let x = 0x9e3779b9;
  const window = Float64Array.from({ length: kSize }, (_, i) => 0.5 - 0.5 * Math.cos((2 * Math.PI * (i + 0.5)) / kSize));
  const input = new Float64Array(kSize), output = new Float64Array(kSize);
  const X = fft.createComplexArray(), Y = fft.createComplexArray();
  const cross = new Float64Array(kSize + 2), power = new Float64Array(kSize / 2 + 1);
  for (let block = 0; block * kSize < kSettleFrames + kWindows * kSize; block++) {
    const into = probe.inputs[0];
    for (let i = 0; i < kSize; i++) {
      x ^= x << 13; x ^= x >>> 17; x ^= x << 5;
      into[i] = Math.fround(level * ((x >>> 0) / 2 ** 31 - 1));
    }
    probe.inputs[1].set(into);
    probe.processReplacing(kSize);
    if (block * kSize < kSettleFrames) continue;
    for (let i = 0; i < kSize; i++) {
      input[i] = into[i] * window[i];
      output[i] = probe.outputs[0][i] * window[i];
    }
    fft.realTransform(X, input);
    fft.realTransform(Y, output);
    for (let b = 0; b <= kSize / 2; b++) {
      const xr = X[2 * b], xi = X[2 * b + 1], yr = Y[2 * b], yi = Y[2 * b + 1];
      cross[2 * b] += yr * xr + yi * xi;
      cross[2 * b + 1] += yi * xr - yr * xi;
      power[b] += xr * xr + xi * xi;
    }
  }
  return Float64Array.from(power, (p, b) => 10 * Math.log10(Math.max(
    (cross[2 * b] ** 2 + cross[2 * b + 1] ** 2) / Math.max(p * p, 1e-300), 1e-30)));
}

// The highest frequency within kPassDb of the best gain, between kLowHz and kHighHz.
function edgeHz(gains) {
  const binHz = kRate / kSize;
  const first = Math.ceil(kLowHz / binHz), last = Math.floor(kHighHz / binHz);
  let best = -Infinity, edge = null;
  for (let b = first; b <= last; b++) best = Math.max(best, gains[b]);
  for (let b = first; b <= last; b++) if (gains[b] >= best - kPassDb) edge = b * binHz;
  return edge;
}

export class ResponsePicture {
  // `canvas` to draw on; `effects` the EffectModule the probe lives in.
  constructor(canvas, effects) {
    this.canvas = canvas;
    this.probe = Plugin.create(effects, { sampleRate: kRate, maxFrames: kSize });
    this.fft = new FFT(kSize);
    this.pending = false;
    addEventListener('resize', () => this.request(this.values));
  }

  // Measures and draws for `values` (the stored values) at the next frame; a burst of requests
  // gives one measurement.
  request(values) {
    this.values = values;
    if (this.pending || !values) return;
    this.pending = true;
    requestAnimationFrame(() => {
      this.pending = false;
      this.draw(this.values);
    });
  }

  draw(values) {
    const curves = kLevels.map(([name, level, colour]) => ({ name, colour, gains: measure(this.probe, values, level, this.fft) }));
    // For the tests and for a screen reader: where each curve's pass band ends.
    const edges = curves.map((c) => edgeHz(c.gains));
    this.canvas.dataset.edges = edges.map((e) => Math.round(e ?? 0)).join(' ');
    this.canvas.setAttribute('aria-label', 'The filter\'s response: ' + curves.map((c, i) =>
      `${c.name}, it passes up to ${Math.round(edges[i] ?? 0)} Hz`).join('; '));
    const ratio = globalThis.devicePixelRatio || 1;
    const width = Math.max(this.canvas.clientWidth, 200), height = this.canvas.clientHeight || 160;
    this.canvas.width = Math.round(width * ratio);
    this.canvas.height = Math.round(height * ratio);
    const g = this.canvas.getContext('2d');
    g.setTransform(ratio, 0, 0, ratio, 0, 0);
    g.fillStyle = '#fff';
    g.fillRect(0, 0, width, height);
    const left = 44, right = width - 8, top = 18, bottom = height - 20;
    const xOf = (f) => left + (Math.log(f / kLowHz) / Math.log(kHighHz / kLowHz)) * (right - left);
    const yOf = (db) => top + ((kTopDb - Math.min(Math.max(db, kBottomDb), kTopDb)) / (kTopDb - kBottomDb)) * (bottom - top);
    g.font = '11px system-ui, sans-serif';
    g.lineWidth = 1;
    g.strokeStyle = '#e0ddd6';
    g.fillStyle = '#55566a';
    g.textAlign = 'center';
    for (const f of [50, 100, 200, 500, 1000, 2000, 5000, 10000, 20000]) {
      g.beginPath(); g.moveTo(xOf(f), top); g.lineTo(xOf(f), bottom); g.stroke();
      g.fillText(f >= 1000 ? `${f / 1000}k` : `${f}`, xOf(f), height - 6);
    }
    g.textAlign = 'right';
    for (let db = kTopDb; db >= kBottomDb; db -= 12) {
      g.beginPath(); g.moveTo(left, yOf(db)); g.lineTo(right, yOf(db)); g.stroke();
      g.fillText(`${db > 0 ? '+' : ''}${db}`, left - 4, yOf(db) + 4);
    }
    g.textAlign = 'left';
    g.fillText('dB', 4, 10);
    const binHz = kRate / kSize;
    curves.forEach(({ name, colour, gains }, n) => {
      g.strokeStyle = colour;
      g.lineWidth = 2;
      g.beginPath();
      for (let b = Math.ceil(kLowHz / binHz); b * binHz <= kHighHz; b++) {
        const x = xOf(b * binHz), y = yOf(gains[b]);
        if (b === Math.ceil(kLowHz / binHz)) g.moveTo(x, y); else g.lineTo(x, y);
      }
      g.stroke();
      g.fillStyle = colour;
      g.fillText(name, left + 8, top + 14 + 14 * n);
    });
  }
}
