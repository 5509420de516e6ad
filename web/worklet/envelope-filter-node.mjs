// EnvelopeFilter as a Web Audio node: an AudioWorkletNode whose processor runs the plug-in's own
// code (envelope-filter-processor.mjs).
//
//   await EnvelopeFilterNode.register(context);          // once per context
//   const filter = new EnvelopeFilterNode(context, { parameters: { cutoff: 0.3 }, program: 1 });
//   source.connect(filter).connect(context.destination);
//   filter.setParameter('resonance', 0.8);
//
// Parameters are the effect's stored values from 0 to 1, by name (as the effect names them, any
// case, '-' or '_' for a space) or by index. Mono in feeds both sides; two channels come out.
//
// In an OfflineAudioContext every setting made before startRendering() (or before resume() after
// a suspend) is in force from the first quantum rendered after it: those two calls of the context
// first wait until each node's processor has taken what was posted to it.
import { compileEffectModule, EffectModule } from '../host/module.mjs';
import { Plugin, checkProgram } from '../host/plugin.mjs';
import { effectState } from './effect-state.mjs';

const registered = new WeakMap();  // context -> { module, names, state, unsent }
const compiled = new Map();        // module address -> Promise of a WebAssembly.Module

const normalName = (name) => String(name).trim().toLowerCase().replace(/[-_ ]+/g, ' ');

// Where the browser has no AudioWorklet, the module still loads (a page can say so in words);
// making a node then fails.
const Base = globalThis.AudioWorkletNode ?? class {
  constructor() { throw new Error('this browser has no AudioWorklet'); }
};

export class EnvelopeFilterNode extends Base {
  // Adds the processor to `context` and compiles the module (once for every context). `module`:
  // a compiled WebAssembly.Module, its bytes or its address; by default envelopefilter.wasm
  // beside this package's worklet/ folder.
  static async register(context, {
    module = new URL('../envelopefilter.wasm', import.meta.url),
    processor = new URL('./envelope-filter-processor.mjs', import.meta.url),
  } = {}) {
    if (registered.has(context)) return;
    if (typeof AudioWorkletNode === 'undefined' || !context.audioWorklet) {
      throw new Error('this browser has no AudioWorklet');
    }
    let ready = module;
    if (typeof module === 'string' || module instanceof URL) {
      const key = String(module);
      if (!compiled.has(key)) compiled.set(key, compileEffectModule(key));
      ready = compiled.get(key);
    }
    const wasm = await compileEffectModule(await ready);
    await context.audioWorklet.addModule(processor);
    // The names and the programs as a fresh instance has them, read once on this thread.
    const effect = Plugin.create(await EffectModule.instantiate(wasm));
    const names = Array.from({ length: effect.numParams }, (_, i) => effect.parameterName(i));
    const state = effectState(effect);
    effect.close();
    const offline = typeof OfflineAudioContext !== 'undefined' && context instanceof OfflineAudioContext;
    registered.set(context, { module: wasm, names, state,
      unsent: offline ? EnvelopeFilterNode.#holdStarts(context) : null });
  }

  // Makes the offline context's startRendering and resume wait until every node in the set they
  // give has had its messages taken by its processor (a rendering context hands its processors no
  // message before it stops).
  static #holdStarts(context) {
    const unsent = new Set();
    for (const name of ['startRendering', 'resume']) {
      const original = context[name];
      context[name] = async (...args) => {
        const nodes = [...unsent];
        unsent.clear();
        await Promise.all(nodes.map((node) => node.#taken()));
        return original.apply(context, args);
      };
    }
    return unsent;
  }

  // options: parameters ({ name or index: value }), program (0 to 3), state (every program, as
  // effect-state.mjs has it: wins over the defaults), bypass, tap (frames to post back as
  // `tapped`), and any AudioNode options. An unknown parameter or program is a RangeError.
  constructor(context, { parameters = {}, program = null, state = null, bypass = false, tap = 0,
    ...options } = {}) {
    const entry = registered.get(context);
    if (!entry) throw new Error('EnvelopeFilterNode.register(context) must finish first');
    const start = structuredClone(state ?? entry.state);
    if (program !== null) start.program = program;
    checkProgram(start.program, entry.state.programs.length);
    for (const [name, value] of Object.entries(parameters)) {
      start.programs[start.program].parameters[EnvelopeFilterNode.#indexIn(entry.names, name)] = Math.fround(value);
    }
    super(context, 'envelope-filter', {
      numberOfInputs: 1, numberOfOutputs: 1, outputChannelCount: [2],
      channelCount: 2, channelCountMode: 'clamped-max', channelInterpretation: 'speakers',
      ...options,
      processorOptions: { module: entry.module, state: start, bypass, tap },
    });
    this.names = entry.names;
    this.#bypass = bypass;
    this.#unsent = entry.unsent;
    this.tapped = new Promise((resolve) => {
      this.port.onmessage = ({ data }) => {
        if (data.type === 'tapped') resolve(data);
        else if (data.type === 'synced') this.#synced.shift()?.();
        else if (data.type === 'readouts') {
          this.#readoutsAsked.shift()?.({ level: data.level, cutoff: data.cutoff });
        }
      };
    });
  }

  #unsent;       // the offline context's set of nodes with messages not yet taken, or null
  #synced = [];  // resolves each sync sent, in order

  #post(message) {
    this.port.postMessage(message);
    this.#unsent?.add(this);
  }

  // Resolves once the processor has taken every message posted before.
  #taken() {
    return new Promise((resolve) => {
      this.#synced.push(resolve);
      this.port.postMessage({ type: 'sync' });
    });
  }

  static #indexIn(names, name) {
    const index = typeof name === 'number' || /^\d+$/.test(name)
      ? Number(name) : names.findIndex((n) => normalName(n) === normalName(name));
    if (!(index >= 0 && index < names.length)) {
      throw new RangeError(`no parameter ${name}: the effect has ${names.join(', ')}`);
    }
    return index;
  }

  // The parameter's index for a name or index.
  parameterIndex(name) { return EnvelopeFilterNode.#indexIn(this.names, name); }

  // A stored value from 0 to 1, taken at the next render quantum.
  setParameter(name, value) {
    this.#post({ type: 'set', index: this.parameterIndex(name), value: Math.fround(value) });
  }

  // Every program and the current one (effect-state.mjs); starts the filter from silence.
  setState(state) { this.#post({ type: 'state', state }); }

  // The meters' readouts as the last render quantum left them: { level, cutoff }, the level the
  // effect compared with its threshold (dB, -Infinity for silence) and its smoothed cutoff (Hz),
  // in the units of the Threshold and Cutoff displays.
  readouts() {
    return new Promise((resolve) => {
      this.#readoutsAsked.push(resolve);
      this.port.postMessage({ type: 'readouts' });
    });
  }

  #readoutsAsked = [];
  #bypass;
  get bypass() { return this.#bypass; }
  set bypass(on) {
    this.#bypass = Boolean(on);
    this.#post({ type: 'bypass', on: this.#bypass });
  }
}
