// The picture's analysis (web/page/picture-analysis.mjs) in Node, over fft.js as the render worker
// uses it: the grid does not depend on the stretches the sound comes in, a full-scale sine shows
// at 0 dB in its row, and a long sound takes at most kWindowsPerColumn windows a column.
import { test } from 'node:test';
import assert from 'node:assert/strict';
import { createRequire } from 'node:module';
import { PictureGrid, kColumns, kRows, kWindowsPerColumn } from '../../web/page/picture-analysis.mjs';

const FFT = createRequire(new URL('../../web/package.json', import.meta.url))('fft.js');

function analysed(input, output, stretch) {
  const frames = input[0].length;
  const grid = new PictureGrid(frames, 44100, FFT);
  for (let at = 0; at < frames; at += stretch) {
    const n = Math.min(stretch, frames - at);
    grid.push(input.map((c) => c.subarray(at, at + n)), output.map((c) => c.subarray(at, at + n)), n);
  }
  return grid.finish();
}

test('the grid is the same whatever stretches the sound comes in', () => {
  const frames = 3 * 44100 + 17;
  const tone = (hz, a) => Float32Array.from({ length: frames }, (_, i) => Math.fround(a * Math.sin((2 * Math.PI * hz * i) / 44100) * ((i >> 12) % 3)));
  const input = [tone(220, 0.9), tone(331, 0.5)], output = [tone(220, 0.3), tone(1200, 0.2)];
  const whole = analysed(input, output, frames);
  for (const stretch of [1, 777, 4096, 65536]) {
    const grid = analysed(input, output, stretch);
    assert.deepEqual(grid.counts, whole.counts, `${stretch}`);
    assert.deepEqual(grid.inputPeak, whole.inputPeak, `${stretch}`);
    assert.deepEqual(grid.outputPower, whole.outputPower, `${stretch}`);
    assert.deepEqual(grid.inputPower, whole.inputPower, `${stretch}`);
  }
});

test('a full-scale sine shows at 0 dB in its row; a long sound has few windows a column', () => {
  const frames = 44100;
  const sine = Float32Array.from({ length: frames }, (_, i) => Math.fround(Math.sin((2 * Math.PI * 1000 * i) / 44100)));
  const grid = analysed([sine, sine], [sine, sine], 65536);
  const column = kColumns / 2;
  let loudest = -Infinity;
  for (let row = 0; row < kRows; row++) loudest = Math.max(loudest, grid.db(false, column, row));
  assert.ok(Math.abs(loudest) < 0.5, `${loudest} dB`);
  const long = new PictureGrid(44100 * 3600, 44100, FFT);
  assert.ok(Math.ceil(44100 * 3600 / long.hop) <= kColumns * kWindowsPerColumn, `${long.hop}`);
});
