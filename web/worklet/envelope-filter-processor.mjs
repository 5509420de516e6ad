// The effect in an AudioWorklet: one instance of the plug-in, driven through its record by the
// shared JS host, one render quantum per processReplacing call. Registered as
// 'envelope-filter'; EnvelopeFilterNode (envelope-filter-node.mjs) is its node.
//
// processorOptions:
//   module      the compiled WebAssembly.Module (the page compiles it once; it is instantiated
//               here synchronously, as a processor's constructor cannot wait)
//   state       { programs: [{ name, parameters }], program }: every program and the current one,
//               loaded as a bank file is (optional; the effect's own programs otherwise)
//   bypass      true: the input passes unchanged, and the effect does not run
//   tap         a number of frames: the first that many frames in and out are posted back
//               ({ type: 'tapped', input: [l, r], output: [l, r] }), for tests and meters
//
// Messages on the port: { type: 'set', index, value }, { type: 'state', state },
// { type: 'bypass', on }; { type: 'sync' } is answered { type: 'synced' } once every message
// before it is taken. A mono input feeds both inputs of the effect, as the tool feeds a mono
// file; the node has two output channels.
//
// The audio path neither allocates nor posts, except for the tap's one message at its end.
import { EffectModule } from '../host/module.mjs';
import { Plugin } from '../host/plugin.mjs';
import { applyState } from './effect-state.mjs';

// The first `frames` samples of an array. A render quantum is 128 frames, as the instance's
// buffers are: then the array itself, with no view made; a shorter call (outside Web Audio)
// takes a view.
function first(samples, frames) {
  return samples.length === frames ? samples : samples.subarray(0, frames);
}

class EnvelopeFilterProcessor extends AudioWorkletProcessor {
  constructor(options) {
    super();
    const { module, state, bypass = false, tap = 0 } = options.processorOptions ?? {};
    this.effect = Plugin.create(EffectModule.instantiateSync(module), { sampleRate, maxFrames: 128 });
    applyState(this.effect, state);
    this.effect.start();
    this.bypass = bypass;
    this.tapFrames = tap;
    this.tapAt = 0;
    if (tap > 0) {
      this.tapIn = [new Float32Array(tap), new Float32Array(tap)];
      this.tapOut = [new Float32Array(tap), new Float32Array(tap)];
    }
    this.silence = new Float32Array(128);
    this.port.onmessage = ({ data }) => {
      if (data.type === 'set') this.effect.setParameter(data.index, data.value);
      else if (data.type === 'state') applyState(this.effect, data.state);
      else if (data.type === 'bypass') this.bypass = Boolean(data.on);
      else if (data.type === 'sync') this.port.postMessage({ type: 'synced' });
    };
  }

  process(inputs, outputs) {
    const input = inputs[0] ?? [];
    const output = outputs[0];
    const left = input[0] ?? this.silence;
    const right = input[1] ?? left;
    const frames = output[0].length;
    const effect = this.effect;
    if (this.bypass) {
      output[0].set(first(left, frames));
      output[1]?.set(first(right, frames));
    } else {
      effect.inputs[0].set(first(left, frames));
      effect.inputs[1].set(first(right, frames));
      effect.processReplacing(frames);
      output[0].set(first(effect.outputs[0], frames));
      output[1]?.set(first(effect.outputs[1], frames));
    }
    if (this.tapAt < this.tapFrames) this.record(left, right, output, frames);
    return true;
  }

  record(left, right, output, frames) {
    const n = Math.min(frames, this.tapFrames - this.tapAt);
    this.tapIn[0].set(left.subarray(0, n), this.tapAt);
    this.tapIn[1].set(right.subarray(0, n), this.tapAt);
    this.tapOut[0].set(output[0].subarray(0, n), this.tapAt);
    this.tapOut[1].set((output[1] ?? output[0]).subarray(0, n), this.tapAt);
    this.tapAt += n;
    if (this.tapAt === this.tapFrames) {
      this.port.postMessage({ type: 'tapped', input: this.tapIn, output: this.tapOut });
    }
  }
}

registerProcessor('envelope-filter', EnvelopeFilterProcessor);
