// Types of envelope-filter-node.mjs: EnvelopeFilter as a Web Audio node.

import type { EffectState } from './effect-state.mjs';
export type { EffectState } from './effect-state.mjs';

export interface EnvelopeFilterRegisterOptions {
  /** The compiled module, its bytes or its address (default: envelopefilter.wasm of this package). */
  module?: WebAssembly.Module | ArrayBuffer | ArrayBufferView | string | URL;
  /** The processor's address (default: envelope-filter-processor.mjs beside this file). */
  processor?: string | URL;
}

export interface EnvelopeFilterNodeOptions extends AudioNodeOptions {
  /** Stored values from 0 to 1, by parameter name (any case, '-' or '_' for a space) or index. */
  parameters?: Record<string, number>;
  /** The program to start with, 0 to 3 (another is a RangeError). */
  program?: number;
  /** Every program, as EffectState: instead of the effect's own programs. */
  state?: EffectState;
  /** Start bypassed: the input passes unchanged. Switching crossfades over 10 ms. */
  bypass?: boolean;
  /** Frames of input and output to record from the first render quantum on (see `tapped`). */
  tap?: number;
}

export interface TappedAudio {
  type: 'tapped';
  input: [Float32Array, Float32Array];
  output: [Float32Array, Float32Array];
}

export declare class EnvelopeFilterNode extends AudioWorkletNode {
  /** Adds the processor to the context and compiles the module; await it before `new`. */
  static register(context: BaseAudioContext, options?: EnvelopeFilterRegisterOptions): Promise<void>;
  constructor(context: BaseAudioContext, options?: EnvelopeFilterNodeOptions);
  /** The effect's parameter names, in index order. */
  readonly names: string[];
  /** Resolves with what the tap recorded, once `tap` frames have gone through. */
  readonly tapped: Promise<TappedAudio>;
  parameterIndex(name: string | number): number;
  /**
   * A stored value from 0 to 1, taken at the next render quantum (in an OfflineAudioContext,
   * one set before startRendering() is in force from the first).
   */
  setParameter(name: string | number, value: number): void;
  /** Every program and the current one; starts the filter from silence. */
  setState(state: EffectState): void;
  /** The level the effect compared with its threshold (dB, -Infinity for silence) and its
   *  smoothed cutoff (Hz), as the last render quantum left them. */
  readouts(): Promise<{ level: number; cutoff: number }>;
  /** Switching crossfades over 10 ms; before the first render quantum it takes effect at once. */
  bypass: boolean;
}
