// Renders a whole sound through the effect off the page's thread, one 128-frame block (a Web
// Audio render quantum) per processReplacing call, as `envfilter render --block 128` does, and
// works out the picture of the render as it goes (and draws it, where a worker can: an
// OffscreenCanvas). The sound streams through a stretch at a time:
// read (a WAV or AIFF file straight from its bytes), render, analyse, write; what stays is the
// output file, kept as a Blob, in the form envfilter writes for the input (wav.mjs). Posts { type: 'progress', fraction } now and then, then
// { type: 'done', wav (a Blob: the 32-bit float WAV file), channels, and either bitmap (an
// ImageBitmap) with png (a Blob) or picture (PictureGrid's toMessage, to draw) } or
// { type: 'failed', message }.
//
// The message it takes: { module (a compiled WebAssembly.Module), state (effect-state.mjs),
// sampleRate, title and subtitle (the picture's), and either file (a File) with format (pcm-file.mjs's readPcmFormat of it) or
// channels: [left] or [left, right] }. A mono sound feeds both inputs and comes out as the left
// output alone, as the tool writes a mono file.
import { EffectModule } from '../host/module.mjs';
import { Plugin } from '../host/plugin.mjs';
import { applyState } from '../worklet/effect-state.mjs';
import { PictureGrid } from './picture-analysis.mjs';
import { drawPicture, pictureSize } from './picture.mjs';
import { decodeFrames } from './pcm-file.mjs';
import { Peaks, floatWavHeader, interleave } from './wav.mjs';
import FFT from './vendor/fft.mjs';

const kBlock = 128;
const kStretch = 1 << 16;       // frames read, rendered and written at a time
const kBlobBytes = 32 << 20;    // written stretches gathered into a Blob of about this size

// The sound's stretches: [left, right] views of `count` frames, in order.
async function* stretches({ file, format, channels }) {
  if (file) {
    const buffers = Array.from({ length: format.channels }, () => new Float32Array(kStretch));
    for (let at = 0; at < format.frames; at += kStretch) {
      const count = Math.min(kStretch, format.frames - at);
      const start = format.dataOffset + at * format.blockAlign;
      const bytes = new Uint8Array(await file.slice(start, start + count * format.blockAlign).arrayBuffer());
      if (bytes.length < count * format.blockAlign) throw new Error(`${file.name} could not be read to its end`);
      decodeFrames(format, bytes, buffers);
      yield { count, sides: buffers.map((b) => b.subarray(0, count)) };
    }
  } else {
    for (let at = 0; at < channels[0].length; at += kStretch) {
      const count = Math.min(kStretch, channels[0].length - at);
      yield { count, sides: channels.map((c) => c.subarray(at, at + count)) };
    }
  }
}

async function render({ module, state, sampleRate, title, subtitle, file, format, channels }) {
  const frames = file ? format.frames : channels[0].length;
  const mono = (file ? format.channels : channels.length) === 1;
  const effect = Plugin.create(await EffectModule.instantiate(module), { sampleRate, maxFrames: kBlock });
  applyState(effect, state);
  effect.start();
  const grid = new PictureGrid(frames, sampleRate, FFT);
  const peaks = new Peaks(mono ? 1 : 2);
  const out = [new Float32Array(kStretch), new Float32Array(kStretch)];
  const blobs = [];
  let written = [], writtenBytes = 0, done = 0;
  for await (const { count, sides } of stretches({ file, format, channels })) {
    const left = sides[0], right = sides[1] ?? sides[0];
    for (let at = 0; at < count; at += kBlock) {
      const n = Math.min(kBlock, count - at);
      effect.inputs[0].set(left.subarray(at, at + n));
      effect.inputs[1].set(right.subarray(at, at + n));
      effect.processReplacing(n);
      out[0].set(effect.outputs[0].subarray(0, n), at);
      out[1].set(effect.outputs[1].subarray(0, n), at);
    }
    const kept = mono ? [out[0]] : out;
    grid.push([left, right], out, count);
    peaks.take(kept, count, done);
    const bytes = interleave(kept, count);
    written.push(bytes);
    writtenBytes += bytes.byteLength;
    if (writtenBytes >= kBlobBytes) {
      blobs.push(new Blob(written));
      written = [];
      writtenBytes = 0;
    }
    done += count;
    self.postMessage({ type: 'progress', fraction: done / Math.max(frames, 1) });
  }
  effect.close();
  grid.finish();
  const wav = new Blob([floatWavHeader(sampleRate, done, peaks, { extensible: format?.extensible === true }), ...blobs, ...written], { type: 'audio/wav' });
  if (typeof OffscreenCanvas !== 'undefined') {
    const canvas = new OffscreenCanvas(pictureSize.width, pictureSize.height);
    drawPicture(canvas, grid, title, subtitle);
    const png = await canvas.convertToBlob({ type: 'image/png' });
    const bitmap = canvas.transferToImageBitmap();
    self.postMessage({ type: 'done', wav, channels: mono ? 1 : 2, bitmap, png }, [bitmap]);
  } else {
    const picture = grid.toMessage();
    self.postMessage({ type: 'done', wav, channels: mono ? 1 : 2, picture },
      [picture.inputPower.buffer, picture.outputPower.buffer]);
  }
}

self.onmessage = async ({ data }) => {
  try {
    await render(data);
  } catch (error) {
    const words = {
      RangeError: 'the sound is too large for this browser to hold the rendered file (4 bytes a sample)',
      NotReadableError: 'the file could not be read to its end (was it changed or moved?)',
    };
    self.postMessage({ type: 'failed', message: words[error?.name] ?? String(error?.message ?? error) });
  }
};
