// What the picture of a render shows, worked out as the render goes: the peak level of the louder
// channel per column, and the short-time spectra of input and output (the mean of both channels)
// on a grid of columns (time) and rows (frequency, logarithmic from 30 Hz). The same grid, window
// and scale as the command-line tool's picture, so that both read alike; a long sound's columns
// each take the mean of kWindowsPerColumn evenly spaced windows. Pure: runs in the render worker
// or in Node, over the real FFT of fft.js (its class given by the caller).

export const kColumns = 1000;
export const kRows = 240;
export const kLowestHz = 30;

// About a tenth of a second: fine enough in time for single notes, in frequency for a bass line.
export function fftSizeFor(sampleRate) {
  let size = 256;
  while (size < sampleRate / 11) size *= 2;
  return size;
}

// Analyses at most this many windows a column: the picture shows a column's mean, and on a long
// sound more windows cost time without changing what it shows.
export const kWindowsPerColumn = 8;

export class PictureGrid {
  // `FFT`: fft.js's class, for push(); a grid only drawn needs none.
  constructor(frames, sampleRate, FFT = null) {
    this.FFT = FFT;
    this.frames = Math.max(frames, 1);
    this.sampleRate = sampleRate;
    this.highestHz = Math.min(20000, sampleRate / 2);
    this.fftSize = fftSizeFor(sampleRate);
    this.hop = Math.max(Math.min(Math.max(Math.floor(this.frames / kColumns), 1), this.fftSize / 4),
      Math.ceil(this.frames / (kColumns * kWindowsPerColumn)));
    this.inputPeak = new Float32Array(kColumns);
    this.outputPeak = new Float32Array(kColumns);
    this.inputPower = new Float64Array(kColumns * kRows);
    this.outputPower = new Float64Array(kColumns * kRows);
    this.counts = new Int32Array(kColumns);
  }

  get seconds() { return this.frames / this.sampleRate; }
  rowHz(row) { return kLowestHz * Math.pow(this.highestHz / kLowestHz, row / kRows); }
  columnOf(frame) {
    return Math.min(Math.max(Math.floor((frame * kColumns) / this.frames), 0), kColumns - 1);
  }

  // Takes the sound in order, a stretch at a time: `input` and `output` are [left, right] of
  // `count` samples each, following what came before. finish() after the last stretch.
  push(input, output, count) {
    this.prepare();
    const [inL, inR] = input, [outL, outR] = output;
    const first = this.pushed;
    // The peaks, a column's stretch at a time.
    for (let i = 0; i < count;) {
      const c = this.columnOf(first + i);
      const end = Math.min(count, Math.ceil(((c + 1) * this.frames) / kColumns) - first);
      let a = this.inputPeak[c], b = this.outputPeak[c];
      for (let k = i; k < end; k++) {
        a = Math.max(a, Math.abs(inL[k]), Math.abs(inR[k]));
        b = Math.max(b, Math.abs(outL[k]), Math.abs(outR[k]));
      }
      this.inputPeak[c] = a;
      this.outputPeak[c] = b;
      i = Math.max(end, i + 1);
    }
    // The windows' samples: only the frames a window takes.
    for (let i = Math.max(0, this.need - first); i < count; i = Math.max(i, this.need - first)) {
      if (this.held === 0) this.heldFrom = first + i;
      const take = Math.min(count - i, this.fftSize - this.held);
      for (let k = 0; k < take; k++) {
        this.mixIn[this.held + k] = Math.fround(0.5 * (inL[i + k] + inR[i + k]));
        this.mixOut[this.held + k] = Math.fround(0.5 * (outL[i + k] + outR[i + k]));
      }
      this.held += take;
      i += take;
      if (this.held === this.fftSize) this.analyseHeld();
    }
    this.pushed += count;
    return this;
  }

  finish() {
    this.prepare();
    while (this.centre < this.frames) {
      if (this.held === 0) this.heldFrom = this.need;
      this.mixIn.fill(0, this.held);
      this.mixOut.fill(0, this.held);
      this.held = this.fftSize;
      this.analyseHeld();
    }
    return this;
  }

  prepare() {
    if (this.fft) return;
    const size = this.fftSize;
    this.fft = new this.FFT(size);
    this.spectrumOut = this.fft.createComplexArray();
    this.bins = this.rowBins();
    this.windowed = new Float64Array(size);
    this.windowShape = new Float64Array(size);
    for (let i = 0; i < size; i++) this.windowShape[i] = 0.5 - 0.5 * Math.cos((2 * Math.PI * (i + 0.5)) / size);
    // The window's samples, from its start (centre - size/2: before the sound, silence).
    this.mixIn = new Float32Array(size);
    this.mixOut = new Float32Array(size);
    this.pushed = 0;
    this.centre = 0;
    this.need = -size / 2;
    this.heldFrom = this.need;
    this.held = size / 2;
  }

  analyseHeld() {
    const column = this.columnOf(this.centre);
    this.spectrum(this.mixIn, this.inputPower, column);
    this.spectrum(this.mixOut, this.outputPower, column);
    this.counts[column]++;
    this.centre += this.hop;
    this.need = this.centre < this.frames ? this.centre - this.fftSize / 2 : Infinity;
    const drop = this.need - this.heldFrom;
    if (drop >= this.held) {
      this.held = 0;
    } else {
      this.mixIn.copyWithin(0, drop, this.held);
      this.mixOut.copyWithin(0, drop, this.held);
      this.held -= drop;
      this.heldFrom = this.need;
    }
  }

  // Each row's bins: [first, last] where the row holds any (its power the largest of theirs),
  // else the two bins either side of its middle and the share of the upper one.
  rowBins() {
    const binHz = this.sampleRate / this.fftSize, lastBin = this.fftSize / 2;
    return Array.from({ length: kRows }, (_, row) => {
      const low = this.rowHz(row) / binHz, high = this.rowHz(row + 1) / binHz;
      const first = Math.ceil(low), last = Math.min(Math.floor(high), lastBin);
      if (first <= last) return { first, last };
      const at = Math.min(0.5 * (low + high), lastBin);
      const below = Math.floor(at);
      return { below, above: Math.min(below + 1, lastBin), t: at - below };
    });
  }

  spectrum(samples, power, column) {
    const size = this.fftSize, windowed = this.windowed, out = this.spectrumOut;
    for (let i = 0; i < size; i++) windowed[i] = samples[i] * this.windowShape[i];
    this.fft.realTransform(out, windowed);
    const scale = 4 / size;  // a full-scale sine gives a peak of size/4 through the window: 0 dB
    const binPower = (bin) => {
      const r = out[2 * bin] * scale, m = out[2 * bin + 1] * scale;
      return r * r + m * m;
    };
    const cell = column * kRows;
    for (let row = 0; row < kRows; row++) {
      const { first, last, below, above, t } = this.bins[row];
      let p = 0;
      if (first !== undefined) {
        for (let bin = first; bin <= last; bin++) p = Math.max(p, binPower(bin));
      } else {
        p = (1 - t) * binPower(below) + t * binPower(above);
      }
      power[cell + row] += p;
    }
  }

  // Spectral level in dB relative to full scale; a column no analysis fell in shows its left
  // neighbour.
  db(output, column, row) {
    while (column > 0 && this.counts[column] === 0) column--;
    const count = this.counts[column];
    if (count === 0) return -200;
    const power = (output ? this.outputPower : this.inputPower)[column * kRows + row] / count;
    return 10 * Math.log10(Math.max(power, 1e-20));
  }

  // What a worker can post: plain typed arrays and numbers.
  toMessage() {
    const { frames, sampleRate, inputPeak, outputPeak, inputPower, outputPower, counts } = this;
    return { frames, sampleRate, inputPeak, outputPeak, inputPower, outputPower, counts };
  }

  static fromMessage(m) {
    const grid = new PictureGrid(m.frames, m.sampleRate);
    Object.assign(grid, {
      inputPeak: m.inputPeak, outputPeak: m.outputPeak, inputPower: m.inputPower,
      outputPower: m.outputPower, counts: m.counts,
    });
    return grid;
  }
}
