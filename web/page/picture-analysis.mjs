// What the picture of a render shows, worked out from the whole input and output: the peak level
// of the louder channel per column, and the short-time spectra of input and output (the mean of
// both channels) on a grid of columns (time) and rows (frequency, logarithmic from 30 Hz). The
// same grid, window, scale and hop as the command-line tool's picture, so that both read alike.
// Pure: runs in the render worker or in Node.

export const kColumns = 1000;
export const kRows = 240;
export const kLowestHz = 30;

// About a tenth of a second: fine enough in time for single notes, in frequency for a bass line.
export function fftSizeFor(sampleRate) {
  let size = 256;
  while (size < sampleRate / 11) size *= 2;
  return size;
}

// An in-place radix-2 FFT of re/im (length a power of two).
function fft(re, im) {
  const n = re.length;
  for (let i = 1, j = 0; i < n; i++) {
    let bit = n >> 1;
    for (; j & bit; bit >>= 1) j ^= bit;
    j ^= bit;
    if (i < j) {
      [re[i], re[j]] = [re[j], re[i]];
      [im[i], im[j]] = [im[j], im[i]];
    }
  }
  for (let len = 2; len <= n; len <<= 1) {
    const angle = (-2 * Math.PI) / len;
    const wr = Math.cos(angle), wi = Math.sin(angle);
    for (let i = 0; i < n; i += len) {
      let cr = 1, ci = 0;
      for (let k = 0; k < len / 2; k++) {
        const a = i + k, b = a + len / 2;
        const tr = re[b] * cr - im[b] * ci, ti = re[b] * ci + im[b] * cr;
        re[b] = re[a] - tr; im[b] = im[a] - ti;
        re[a] += tr; im[a] += ti;
        const nr = cr * wr - ci * wi;
        ci = cr * wi + ci * wr; cr = nr;
      }
    }
  }
}

export class PictureGrid {
  constructor(frames, sampleRate) {
    this.frames = Math.max(frames, 1);
    this.sampleRate = sampleRate;
    this.highestHz = Math.min(20000, sampleRate / 2);
    this.fftSize = fftSizeFor(sampleRate);
    this.hop = Math.min(Math.max(Math.floor(this.frames / kColumns), 1), this.fftSize / 4);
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

  // in/out: [left, right] Float32Arrays of `frames` samples each. `onProgress(fraction)` is
  // called now and then.
  analyse(input, output, onProgress = () => {}) {
    const n = this.frames;
    const mixIn = new Float32Array(n), mixOut = new Float32Array(n);
    for (let i = 0; i < n; i++) {
      const c = this.columnOf(i);
      const a = Math.max(Math.abs(input[0][i]), Math.abs(input[1][i]));
      const b = Math.max(Math.abs(output[0][i]), Math.abs(output[1][i]));
      if (a > this.inputPeak[c]) this.inputPeak[c] = a;
      if (b > this.outputPeak[c]) this.outputPeak[c] = b;
      mixIn[i] = Math.fround(0.5 * (input[0][i] + input[1][i]));
      mixOut[i] = Math.fround(0.5 * (output[0][i] + output[1][i]));
    }
    const size = this.fftSize;
    const windowShape = new Float64Array(size);
    for (let i = 0; i < size; i++) windowShape[i] = 0.5 - 0.5 * Math.cos((2 * Math.PI * (i + 0.5)) / size);
    const re = new Float64Array(size), im = new Float64Array(size);
    const scale = 4 / size;  // a full-scale sine gives a peak of size/4 through the window: 0 dB
    const binHz = this.sampleRate / size;
    const lastBin = size / 2;
    const spectrum = (samples, centre, power, column) => {
      const start = centre - size / 2;
      for (let i = 0; i < size; i++) {
        const at = start + i;
        re[i] = at >= 0 && at < n ? samples[at] * windowShape[i] : 0;
        im[i] = 0;
      }
      fft(re, im);
      const binPower = (bin) => {
        const r = re[bin] * scale, m = im[bin] * scale;
        return r * r + m * m;
      };
      const cell = column * kRows;
      for (let row = 0; row < kRows; row++) {
        const low = this.rowHz(row) / binHz, high = this.rowHz(row + 1) / binHz;
        const first = Math.ceil(low), last = Math.min(Math.floor(high), lastBin);
        let p = 0;
        if (first <= last) {
          for (let bin = first; bin <= last; bin++) p = Math.max(p, binPower(bin));
        } else {
          const at = Math.min(0.5 * (low + high), lastBin);
          const below = Math.floor(at), above = Math.min(below + 1, lastBin);
          const t = at - below;
          p = (1 - t) * binPower(below) + t * binPower(above);
        }
        power[cell + row] += p;
      }
    };
    const analyses = Math.ceil(n / this.hop);
    let done = 0;
    for (let centre = 0; centre < n; centre += this.hop) {
      const column = this.columnOf(centre);
      spectrum(mixIn, centre, this.inputPower, column);
      spectrum(mixOut, centre, this.outputPower, column);
      this.counts[column]++;
      if (++done % 256 === 0) onProgress(done / analyses);
    }
    onProgress(1);
    return this;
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
