// A host for one instance of the plug-in in the web module: it calls `main` with a host callback
// and then drives the instance only through its record (dispatcher, setParameter, getParameter,
// processReplacing), as our native host library does. Shared by the worklet, the page and Node.
//
//   const effect = Plugin.create(effects, { sampleRate: 48000, maxFrames: 128 });
//   effect.setProgram(1); effect.setParameter(0, 0.3);   // then, on the audio side:
//   effect.start();
//   effect.inputs[0].set(left); effect.inputs[1].set(right);
//   effect.processReplacing(frames);                     // effect.outputs[0], [1] hold the result
//   effect.close();
//
// `effects` is an EffectModule (module.mjs). inputs and outputs are Float32Array views of the
// module's memory, maxFrames long: the audio path copies nothing and allocates nothing.

// The record's field offsets, its magic number and flag, and the request codes: written from the
// record's header (record_layout.mjs).
import { kRecord, kEffectMagic, kFlagCanReplacing, Opcode, HostOpcode } from './record_layout.mjs';

export { kEffectMagic, kFlagCanReplacing, Opcode, HostOpcode };
// What the callback answers to the version request, as our native host does.
export const kHostVersion = 2400;

// The texts' buffer: far above what the effect writes (names 10 characters, labels and displays 8,
// program names 24, each and the ending 0).
const kTextBytes = 256;

export class Plugin {
  // Makes an instance, opens it and sets the stream as envfilter does before its settings:
  // effOpen, the sample rate, the block size. onAutomate(index, value) hears the effect's
  // automation requests.
  static create(effects, { sampleRate = 44100, maxFrames = 128, onAutomate = null } = {}) {
    return new Plugin(effects, { sampleRate, maxFrames, onAutomate });
  }

  constructor(effects, { sampleRate, maxFrames, onAutomate }) {
    this.effects = effects;
    this.onAutomate = onAutomate;
    this.callbackIndex = effects.addFunction((effect, opcode, index, value, ptr, opt) => {
      if (opcode === HostOpcode.version) return kHostVersion;
      if (opcode === HostOpcode.automate && effect !== 0) this.onAutomate?.(index, opt);
      return 0;
    });
    this.record = effects.main(this.callbackIndex);
    if (this.record === 0) {
      effects.removeFunction(this.callbackIndex);
      throw new Error('the plug-in made no instance');
    }
    const field = (name) => effects.i32[(this.record + kRecord[name]) >> 2];
    if (field('magic') !== kEffectMagic) throw new Error('the plug-in gave no effect record');
    this.numPrograms = field('numPrograms');
    this.numParams = field('numParams');
    this.numInputs = field('numInputs');
    this.numOutputs = field('numOutputs');
    this.flags = field('flags');
    this.uniqueId = field('uniqueID');
    this.version = field('version');
    if (this.numInputs !== 2 || this.numOutputs !== 2 || !(this.flags & kFlagCanReplacing)) {
      throw new Error('the plug-in is not a stereo effect that processes in replacing mode');
    }
    this.dispatcherFn = effects.functionAt(field('dispatcher'));
    this.setParameterFn = effects.functionAt(field('setParameter'));
    this.getParameterFn = effects.functionAt(field('getParameter'));
    this.processReplacingFn = effects.functionAt(field('processReplacing'));

    // Everything the calls below need, allocated once: the text buffer, two input and two output
    // channels, and the two arrays of channel pointers processReplacing takes.
    this.maxFrames = maxFrames;
    this.text = effects.malloc(kTextBytes);
    this.channels = effects.malloc(4 * maxFrames * 4);
    this.pointers = effects.malloc(4 * 4);
    const at = (c) => this.channels + c * maxFrames * 4;
    effects.i32.set([at(0), at(1), at(2), at(3)], this.pointers >> 2);
    this.viewChannels();

    this.dispatch(Opcode.open);
    this.setSampleRate(sampleRate);
    this.setBlockSize(maxFrames);
  }

  // inputs[0..1] and outputs[0..1]: the channels in the module's memory.
  viewChannels() {
    const f32 = this.effects.f32;
    const at = (c) => (this.channels >> 2) + c * this.maxFrames;
    this.inputs = [0, 1].map((c) => f32.subarray(at(c), at(c) + this.maxFrames));
    this.outputs = [2, 3].map((c) => f32.subarray(at(c), at(c) + this.maxFrames));
  }

  dispatch(opcode, index = 0, value = 0, ptr = 0, opt = 0) {
    return this.dispatcherFn(this.record, opcode, index, value, ptr, opt);
  }

  // The audio side. Runs the record's processReplacing over the first `frames` samples of inputs
  // into outputs (frames at most maxFrames).
  processReplacing(frames) {
    if (!(frames >= 0 && frames <= this.maxFrames)) {
      throw new RangeError(`${frames} frames: this instance takes at most ${this.maxFrames}`);
    }
    this.processReplacingFn(this.record, this.pointers, this.pointers + 8, frames);
  }

  // The same with copies: left and right in (Float32Arrays of one length, at most maxFrames),
  // the two output channels out (fresh arrays, or into `into` = [left, right]).
  process(left, right, into = null) {
    const frames = left.length;
    this.inputs[0].set(left);
    this.inputs[1].set(right);
    this.processReplacing(frames);
    const out = into ?? [new Float32Array(frames), new Float32Array(frames)];
    out[0].set(this.outputs[0].subarray(0, frames));
    out[1].set(this.outputs[1].subarray(0, frames));
    return out;
  }

  // Parameters: the stored 0..1 value, as a host's slider moves it.
  setParameter(index, value) { this.setParameterFn(this.record, index, value); }
  getParameter(index) { return this.getParameterFn(this.record, index); }
  parameters() { return Array.from({ length: this.numParams }, (_, i) => this.getParameter(i)); }
  setParameters(values) { values.forEach((v, i) => this.setParameter(i, v)); }

  // The effect's texts, as it writes them (display texts keep their leading spaces).
  textOf(opcode, index = 0) {
    this.effects.u8.fill(0, this.text, this.text + kTextBytes);
    this.dispatch(opcode, index, 0, this.text);
    return this.effects.readText(this.text, kTextBytes - 1);
  }
  parameterName(index) { return this.textOf(Opcode.getParamName, index); }
  parameterLabel(index) { return this.textOf(Opcode.getParamLabel, index); }
  parameterDisplay(index) { return this.textOf(Opcode.getParamDisplay, index); }
  programName() { return this.textOf(Opcode.getProgramName); }
  // The effect copies at most what its names hold from a buffer of 32 bytes or more.
  setProgramName(name) {
    const text = this.effects.allocText(name, 32);
    this.dispatch(Opcode.setProgramName, 0, 0, text);
    this.effects.free(text);
  }

  // Programs: selecting one loads its values and starts the filter from silence.
  program() { return this.dispatch(Opcode.getProgram); }
  setProgram(program) {
    checkProgram(program, this.numPrograms);
    this.dispatch(Opcode.setProgram, 0, program);
  }

  // The stream: sample rate, the largest block, and running (after the settings, before audio).
  setSampleRate(rate) { this.dispatch(Opcode.setSampleRate, 0, 0, 0, rate); }
  setBlockSize(frames) { this.dispatch(Opcode.setBlockSize, 0, frames); }
  start() { this.dispatch(Opcode.mainsChanged, 0, 1); }
  stop() { this.dispatch(Opcode.mainsChanged, 0, 0); }

  // Ends the instance and gives its memory back.
  close() {
    if (this.record === 0) return;
    this.dispatch(Opcode.close);
    this.record = 0;
    this.effects.free(this.text);
    this.effects.free(this.channels);
    this.effects.free(this.pointers);
    this.effects.removeFunction(this.callbackIndex);
  }

  // Presets: the tool's reader and writer (EffectModule.decodePreset, encodePreset), applied and
  // checked as envfilter applies --preset and --bank. A value that is not finite, or outside 0 to
  // 1 unless allowOutOfRange, refuses the whole file before anything changes.
  identity() {
    return { uniqueId: this.uniqueId, version: this.version, numParams: this.numParams,
      numPrograms: this.numPrograms };
  }

  // A program file into the current program: its name and values.
  loadProgramFile(bytes, { source = 'preset.fxp', allowOutOfRange = false } = {}) {
    const { programs } = this.effects.decodePreset(bytes, this.identity(), { source });
    this.checkValues(programs[0], source, 'program', allowOutOfRange);
    this.loadProgram(programs[0]);
  }

  // A bank file into every program, then the program it records as current (or 0), or `program`.
  loadBankFile(bytes, { source = 'bank.fxb', allowOutOfRange = false, program = null } = {}) {
    const bank = this.effects.decodePreset(bytes, this.identity(), { bank: true, source });
    bank.programs.forEach((p, i) => this.checkValues(p, source, `program ${i}`, allowOutOfRange));
    this.loadPrograms(bank.programs, program ?? bank.currentProgram ?? 0);
  }

  // The current program as a program file, every program as a bank (the current one stays).
  saveProgramFile() {
    return this.effects.encodePreset([{ name: this.programName(), parameters: this.parameters() }],
      this.identity());
  }
  saveBankFile() {
    return this.effects.encodePreset(this.programs(), this.identity(), { bank: true });
  }

  // Every program's name and values, read by selecting each in turn (the current one stays
  // selected afterwards; selecting a program restarts the filter from silence).
  programs() {
    const current = this.program();
    const programs = [];
    for (let p = 0; p < this.numPrograms; p++) {
      this.setProgram(p);
      programs.push({ name: this.programName(), parameters: this.parameters() });
    }
    this.setProgram(current);
    return programs;
  }

  // Each program's name and values into the program of its index, then `current` selected.
  loadPrograms(programs, current) {
    programs.forEach((p, i) => {
      this.setProgram(i);
      this.loadProgram(p);
    });
    this.setProgram(current);
  }

  loadProgram({ name, parameters }) {
    this.setProgramName(name);
    this.setParameters(parameters);
  }

  checkValues({ name, parameters }, source, program, allowOutOfRange) {
    parameters.forEach((value, index) => {
      if (Number.isFinite(value) && (allowOutOfRange || (value >= 0 && value <= 1))) return;
      throw new Error(`${source}: ${program} "${name}": parameter ${index} ` +
        `"${this.parameterName(index)}" is ${formatValue(value)}` +
        (Number.isNaN(value) ? ', not a number' : !Number.isFinite(value) ?
          ', not a finite number' : ', outside 0 to 1'));
    });
  }
}

// Throws a RangeError unless `program` is a program number of an effect with `numPrograms`.
export function checkProgram(program, numPrograms) {
  if (!(Number.isInteger(program) && program >= 0 && program < numPrograms)) {
    throw new RangeError(`program ${program} does not exist: the effect has ${numPrograms}` +
      ` (0 to ${numPrograms - 1})`);
  }
}

// A float as the tool prints it in a refusal (up to 9 significant digits).
function formatValue(value) {
  return Number.isFinite(value) ? String(Number(value.toPrecision(9))) : String(value);
}
