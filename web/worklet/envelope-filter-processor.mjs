// The effect in an AudioWorklet: one instance of the plug-in, driven through its record by the
// shared JS host, one render quantum per processReplacing call. Registered as
// 'envelope-filter'; EnvelopeFilterNode (envelope-filter-node.mjs) is its node.
//
// processorOptions:
//   module      the compiled WebAssembly.Module (the page compiles it once; it is instantiated
//               here synchronously, as a processor's constructor cannot wait)
//   state       { programs: [{ name, parameters }], program }: every program and the current one,
//               loaded as a bank file is (optional; the effect's own programs otherwise)
//   bypass      true: start bypassed, the input passing unchanged (bit for bit); a switch either
//               way crossfades over 10 ms (the module's bypass crossfade, the LV2 build's own),
//               and the effect runs on throughout; a switch taken before the first render
//               quantum is the start state, without a fade
//   tap         a number of frames: the first that many frames in and out are posted back
//               ({ type: 'tapped', input: [l, r], output: [l, r] }), for tests and meters
//
// Messages on the port: { type: 'set', index, value }, { type: 'state', state },
// { type: 'bypass', on }; { type: 'readouts' }, answered with { type: 'readouts', level, cutoff }:
// the meters' readouts as the last render quantum left them (the module's effect_level_readout,
// dB, and effect_cutoff_readout, Hz); { type: 'sync' } is answered { type: 'synced' } once every
// message before it is taken. A mono input feeds both inputs of the effect, as the tool feeds a mono
// file; the node has two output channels.
//
// The audio path neither allocates nor posts, except for the tap's one message at its end (the
// readouts are answered between render quanta, as any message is).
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
    this.exports = this.effect.effects.exports;
    this.fade = this.exports.bypass_create(sampleRate, bypass ? 1 : 0);
    if (this.fade === 0) throw new Error('envelopefilter.wasm: no memory for the bypass');
    this.tapFrames = tap;
    this.tapAt = 0;
    if (tap > 0) {
      this.tapIn = [new Float32Array(tap), new Float32Array(tap)];
      this.tapOut = [new Float32Array(tap), new Float32Array(tap)];
    }
    this.silence = new Float32Array(128);
    this.started = false;
    this.port.onmessage = ({ data }) => {
      if (data.type === 'set') this.effect.setParameter(data.index, data.value);
      else if (data.type === 'state') applyState(this.effect, data.state);
      // Before the first quantum a switch is the start state, without a fade.
      else if (data.type === 'bypass') {
        (this.started ? this.exports.bypass_set : this.exports.bypass_reset)(this.fade, data.on ? 1 : 0);
      }
      else if (data.type === 'readouts') {
        this.port.postMessage({
          type: 'readouts',
          level: this.exports.effect_level_readout(this.effect.record),
          cutoff: this.exports.effect_cutoff_readout(this.effect.record),
        });
      }
      else if (data.type === 'sync') this.port.postMessage({ type: 'synced' });
    };
  }

  process(inputs, outputs) {
    this.started = true;
    const input = inputs[0] ?? [];
    const output = outputs[0];
    const left = input[0] ?? this.silence;
    const right = input[1] ?? left;
    const frames = output[0].length;
    const effect = this.effect;
    effect.inputs[0].set(first(left, frames));
    effect.inputs[1].set(first(right, frames));
    effect.processReplacing(frames);
    // The instance's inputs hold the dry input still: the crossfade mixes it into its outputs.
    this.exports.bypass_mix(this.fade, effect.pointers, effect.pointers + 8, frames);
    output[0].set(first(effect.outputs[0], frames));
    output[1]?.set(first(effect.outputs[1], frames));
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
