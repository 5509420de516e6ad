// Renders a whole sound through the effect off the page's thread, one 128-frame block (a Web
// Audio render quantum) per processReplacing call, as `envfilter render --block 128` does, and
// works out the picture of the render. Posts { type: 'progress', fraction } now and then, then
// { type: 'done', wav (the 32-bit float WAV file's bytes), channels, picture } or
// { type: 'failed', message }.
//
// The message it takes: { module (a compiled WebAssembly.Module), state (effect-state.mjs),
// sampleRate, channels: [left] or [left, right] }. A mono sound feeds both inputs and comes out
// as the left output alone, as the tool writes a mono file.
import { EffectModule } from '../host/module.mjs';
import { Plugin } from '../host/plugin.mjs';
import { applyState } from '../worklet/effect-state.mjs';
import { PictureGrid } from './picture-analysis.mjs';
import { floatWav } from './wav.mjs';

const kBlock = 128;
const kRenderShare = 0.7;  // of the progress bar; the picture takes the rest

self.onmessage = async ({ data }) => {
  try {
    const { module, state, sampleRate, channels } = data;
    const left = channels[0], right = channels[1] ?? channels[0];
    const frames = left.length;
    const effect = Plugin.create(await EffectModule.instantiate(module), { sampleRate, maxFrames: kBlock });
    applyState(effect, state);
    effect.start();
    const out = [new Float32Array(frames), new Float32Array(frames)];
    let reported = 0;
    for (let at = 0; at < frames; at += kBlock) {
      const n = Math.min(kBlock, frames - at);
      effect.inputs[0].set(left.subarray(at, at + n));
      effect.inputs[1].set(right.subarray(at, at + n));
      effect.processReplacing(n);
      out[0].set(effect.outputs[0].subarray(0, n), at);
      out[1].set(effect.outputs[1].subarray(0, n), at);
      if (at - reported >= 1 << 16) {
        reported = at;
        self.postMessage({ type: 'progress', fraction: (kRenderShare * at) / frames });
      }
    }
    effect.close();
    const grid = new PictureGrid(frames, sampleRate).analyse([left, right], out, (fraction) =>
      self.postMessage({ type: 'progress', fraction: kRenderShare + (1 - kRenderShare) * fraction }));
    const wav = floatWav(channels.length === 1 ? [out[0]] : out, sampleRate);
    const picture = grid.toMessage();
    self.postMessage({ type: 'done', wav, channels: channels.length, picture },
      [wav, picture.inputPower.buffer, picture.outputPower.buffer]);
  } catch (error) {
    self.postMessage({ type: 'failed', message: String(error?.message ?? error) });
  }
};
