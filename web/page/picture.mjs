// The picture of a render on a canvas: the input's level over time, the spectrograms of input and
// output, and what the filter did (output minus input), laid out and coloured as the
// command-line tool's picture is.
import { kColumns, kRows } from './picture-analysis.mjs';

const kLeft = 86, kRight = 96, kTop = 64, kGap = 58, kLevelHeight = 150;
const kLevelFloorDb = -60, kSpectrumRangeDb = 80, kResponseDepthDb = 80;
const kCutFloorDb = -48, kLiftCeilingDb = 12;
const kFont = 'DejaVu Sans, Verdana, sans-serif';

export const pictureSize = {
  width: kLeft + kColumns + kRight,
  height: kTop + kLevelHeight + 3 * (kGap + kRows) + kGap,
};

// Black, violet, red, orange, pale yellow: even in perceived brightness.
function heat(t) {
  const stops = [[0, 0, 0.02], [0.23, 0.05, 0.42], [0.64, 0.14, 0.4],
    [0.93, 0.36, 0.16], [0.99, 0.75, 0.22], [0.99, 0.99, 0.75]];
  const last = stops.length - 1;
  t = Math.min(Math.max(t, 0), 1) * last;
  const i = Math.min(Math.floor(t), last - 1), f = t - i;
  return stops[i].map((v, k) => v + f * (stops[i + 1][k] - v));
}

// Blue where the filter cuts, white where it passes, red where its resonance lifts.
function response(db) {
  const t = Math.min(Math.max(db, kCutFloorDb), kLiftCeilingDb);
  if (t < 0) {
    const f = Math.pow(t / kCutFloorDb, 0.7);
    return [1 - 0.92 * f, 1 - 0.78 * f, 1 - 0.45 * f];
  }
  const f = t / kLiftCeilingDb;
  return [1 - 0.1 * f, 1 - 0.75 * f, 1 - 0.8 * f];
}

const toDb = (linear) => (linear > 0 ? 20 * Math.log10(linear) : -200);
const rgb = (c) => `rgb(${c.map((v) => Math.round(v * 255)).join(',')})`;
const grey = (g) => rgb([g, g, g]);

function niceStep(span, wanted) {
  const raw = span / wanted;
  const power = Math.pow(10, Math.floor(Math.log10(raw)));
  for (const factor of [1, 2, 5, 10]) if (factor * power >= raw) return factor * power;
  return 10 * power;
}

function timeStep(seconds) {
  if (seconds < 120) return niceStep(seconds, 10);
  for (const step of [15, 30, 60, 120, 300, 600, 900, 1800, 3600]) if (seconds / step <= 10) return step;
  return niceStep(seconds / 3600, 10) * 3600;
}

function secondsText(seconds, step) {
  if (step >= 15) {
    const whole = Math.round(seconds);
    return `${Math.floor(whole / 60)}:${String(whole % 60).padStart(2, '0')}`;
  }
  return step >= 1 ? seconds.toFixed(0) : seconds.toFixed(1);
}

const hzText = (hz) => (hz >= 1000 ? `${hz / 1000}k` : `${hz}`);

function text(g, x, y, words, size, align = 'start', bold = false) {
  g.font = `${bold ? 'bold ' : ''}${size}px ${kFont}`;
  g.textAlign = align;
  g.fillText(words, x, y);
}

function line(g, x0, y0, x1, y1, width) {
  g.lineWidth = width;
  g.beginPath();
  g.moveTo(x0, y0);
  g.lineTo(x1, y1);
  g.stroke();
}

function frame(g, p) {
  g.strokeStyle = grey(0.15);
  g.lineWidth = 1;
  g.strokeRect(p.x - 0.5, p.y - 0.5, p.width + 1, p.height + 1);
}

function timeAxis(g, p, seconds) {
  g.strokeStyle = g.fillStyle = grey(0.15);
  const step = timeStep(seconds);
  for (let t = 0; t <= seconds + 1e-9; t += step) {
    const x = p.x + (t / seconds) * p.width;
    line(g, x, p.y + p.height, x, p.y + p.height + 5, 1);
    text(g, x, p.y + p.height + 18, secondsText(t, step), 11, 'center');
  }
  text(g, p.x + p.width, p.y + p.height + 34, step >= 15 ? 'time (min:s)' : 'time (s)', 11, 'end');
}

function verticalText(g, x, y, words, size) {
  g.save();
  g.translate(x, y);
  g.rotate(-Math.PI / 2);
  text(g, 0, 0, words, size, 'center');
  g.restore();
}

function frequencyAxis(g, p, grid) {
  const lowest = grid.rowHz(0), highest = grid.highestHz;
  const yOf = (hz) => p.y + p.height - (Math.log(hz / lowest) / Math.log(highest / lowest)) * p.height;
  g.strokeStyle = g.fillStyle = grey(0.15);
  for (let decade = 10; decade <= highest; decade *= 10) {
    for (const factor of [1, 2, 5]) {
      const hz = decade * factor;
      if (hz < lowest || hz > highest) continue;
      line(g, p.x - 5, yOf(hz), p.x, yOf(hz), 1);
      text(g, p.x - 8, yOf(hz) + 4, hzText(hz), 11, 'end');
    }
  }
  verticalText(g, p.x - 52, p.y + p.height / 2, 'frequency (Hz)', 12);
}

function levelPanel(g, p, grid) {
  g.fillStyle = grey(0.1);
  text(g, p.x, p.y - 8, 'Level over time (peak of the louder channel)', 14, 'start', true);
  const yOf = (db) => p.y + p.height - Math.min(Math.max((db - kLevelFloorDb) / -kLevelFloorDb, 0), 1) * p.height;
  for (let db = kLevelFloorDb; db <= 0; db += 12) {
    g.strokeStyle = rgb([0.88, 0.88, 0.9]);
    line(g, p.x, yOf(db), p.x + p.width, yOf(db), 1);
    g.fillStyle = grey(0.15);
    text(g, p.x - 8, yOf(db) + 4, db.toFixed(0), 11, 'end');
  }
  verticalText(g, p.x - 52, p.y + p.height / 2, 'dBFS', 12);
  // Each column shows the peak over at least 30 ms around it, so the curve follows the notes.
  const reach = Math.ceil(0.015 / (grid.seconds / kColumns));
  const held = (peaks, column) => {
    let peak = 0;
    for (let c = Math.max(0, column - reach); c <= Math.min(kColumns - 1, column + reach); c++) peak = Math.max(peak, peaks[c]);
    return toDb(peak);
  };
  const w = p.width / kColumns;
  g.beginPath();
  g.moveTo(p.x, yOf(kLevelFloorDb));
  for (let c = 0; c < kColumns; c++) {
    g.lineTo(p.x + c * w, yOf(held(grid.inputPeak, c)));
    g.lineTo(p.x + (c + 1) * w, yOf(held(grid.inputPeak, c)));
  }
  g.lineTo(p.x + p.width, yOf(kLevelFloorDb));
  g.closePath();
  g.fillStyle = rgb([0.45, 0.62, 0.85]);
  g.fill();
  g.beginPath();
  for (let c = 0; c < kColumns; c++) {
    const y = yOf(held(grid.outputPeak, c));
    if (c === 0) g.moveTo(p.x, y);
    g.lineTo(p.x + (c + 0.5) * w, y);
  }
  g.strokeStyle = rgb([0.85, 0.35, 0.1]);
  g.lineWidth = 1.4;
  g.stroke();
  frame(g, p);
  const lx = p.x + p.width - 200;
  g.fillStyle = rgb([0.45, 0.62, 0.85]);
  g.fillRect(lx, p.y - 19, 14, 10);
  g.fillStyle = grey(0.1);
  text(g, lx + 18, p.y - 9, 'input', 12);
  g.strokeStyle = rgb([0.85, 0.35, 0.1]);
  line(g, lx + 80, p.y - 14, lx + 96, p.y - 14, 2);
  text(g, lx + 100, p.y - 9, 'output', 12);
}

function paintCells(g, p, grid, colourAt) {
  const image = g.createImageData(p.width, p.height);
  for (let py = 0; py < p.height; py++) {
    const row = Math.floor(((p.height - 1 - py) * kRows) / p.height);
    for (let px = 0; px < p.width; px++) {
      const c = colourAt(Math.floor((px * kColumns) / p.width), row);
      const at = (py * p.width + px) * 4;
      image.data[at] = Math.round(c[0] * 255);
      image.data[at + 1] = Math.round(c[1] * 255);
      image.data[at + 2] = Math.round(c[2] * 255);
      image.data[at + 3] = 255;
    }
  }
  g.putImageData(image, p.x, p.y);
  frequencyAxis(g, p, grid);
  frame(g, p);
}

function scale(g, p, colourOf, ticks, unit) {
  const x = p.x + p.width + 22, width = 14;
  for (let py = 0; py < p.height; py++) {
    g.fillStyle = rgb(colourOf(py / (p.height - 1)));
    g.fillRect(x, p.y + py, width, 1);
  }
  g.strokeStyle = g.fillStyle = grey(0.15);
  for (const [t, label] of ticks) {
    const y = p.y + t * p.height;
    line(g, x + width, y, x + width + 4, y, 1);
    text(g, x + width + 7, y + 4, label, 11);
  }
  text(g, x - 4, p.y - 8, unit, 11);
}

// Draws the picture of `grid` (a PictureGrid) on `canvas`, with a title and a subtitle.
export function drawPicture(canvas, grid, title, subtitle) {
  canvas.width = pictureSize.width;
  canvas.height = pictureSize.height;
  const g = canvas.getContext('2d');
  g.fillStyle = '#fff';
  g.fillRect(0, 0, canvas.width, canvas.height);
  g.fillStyle = grey(0);
  text(g, kLeft, 26, title, 17, 'start', true);
  g.fillStyle = grey(0.3);
  text(g, kLeft, 46, subtitle, 12);

  const level = { x: kLeft, y: kTop + 20, width: kColumns, height: kLevelHeight - 20 };
  const input = { x: kLeft, y: level.y + level.height + kGap, width: kColumns, height: kRows };
  const output = { ...input, y: input.y + input.height + kGap };
  const effect = { ...input, y: output.y + output.height + kGap };

  let topDb = -200;
  for (let c = 0; c < kColumns; c++) {
    for (let r = 0; r < kRows; r++) topDb = Math.max(topDb, grid.db(false, c, r), grid.db(true, c, r));
  }
  topDb = Math.min(Math.max(Math.ceil(topDb / 10) * 10, -120 + kSpectrumRangeDb), 20);

  levelPanel(g, level, grid);
  timeAxis(g, level, grid.seconds);
  for (const [p, out, title] of [[input, false, 'Input spectrogram'],
    [output, true, 'Output spectrogram (through the filter)']]) {
    g.fillStyle = grey(0.1);
    text(g, p.x, p.y - 8, title, 14, 'start', true);
    paintCells(g, p, grid, (c, r) => heat((grid.db(out, c, r) - (topDb - kSpectrumRangeDb)) / kSpectrumRangeDb));
    timeAxis(g, p, grid.seconds);
    const ticks = [];
    for (let db = 0; db <= kSpectrumRangeDb; db += 20) ticks.push([db / kSpectrumRangeDb, (topDb - db).toFixed(0)]);
    scale(g, p, (t) => heat(1 - t), ticks, 'dBFS');
  }
  g.fillStyle = grey(0.1);
  text(g, effect.x, effect.y - 8,
    'What the filter does: output minus input level (grey: input too quiet to tell)', 14, 'start', true);
  const quietest = topDb - kResponseDepthDb;
  paintCells(g, effect, grid, (c, r) => {
    const dbIn = grid.db(false, c, r);
    return dbIn > quietest ? response(grid.db(true, c, r) - dbIn) : [0.55, 0.55, 0.55];
  });
  timeAxis(g, effect, grid.seconds);
  const span = kLiftCeilingDb - kCutFloorDb;
  const ticks = [];
  for (let db = kLiftCeilingDb; db >= kCutFloorDb; db -= 12) {
    ticks.push([(kLiftCeilingDb - db) / span, db === 0 ? '0' : `${db > 0 ? '+' : ''}${db}`]);
  }
  scale(g, effect, (t) => response(kLiftCeilingDb - span * t), ticks, 'dB');
}
