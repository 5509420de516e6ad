// Types of plugin.mjs: a host for one instance of the plug-in, driven through its record.
import type { EffectModule, PresetIdentity, ProgramData } from './module.mjs';

export declare const kEffectMagic: number;
export declare const kFlagCanReplacing: number;
export declare const kHostVersion: number;
/** Requests through the dispatcher. */
export declare const Opcode: Readonly<{
  open: number; close: number; setProgram: number; getProgram: number; setProgramName: number;
  getProgramName: number; getParamLabel: number; getParamDisplay: number; getParamName: number;
  setSampleRate: number; setBlockSize: number; mainsChanged: number;
}>;
/** Requests from the effect through the host callback. */
export declare const HostOpcode: Readonly<{ automate: number; version: number; currentId: number; idle: number }>;

/** Throws a RangeError unless `program` is a program number of an effect with `numPrograms`. */
export declare function checkProgram(program: number, numPrograms: number): void;

export interface PluginOptions {
  sampleRate?: number;
  /** The largest block, and the length of `inputs` and `outputs`. */
  maxFrames?: number;
  /** Hears the effect's automation requests. */
  onAutomate?: ((index: number, value: number) => void) | null;
}

export interface PresetFileOptions {
  /** The file's name, for the refusals. */
  source?: string;
  allowOutOfRange?: boolean;
}

export declare class Plugin {
  /** main, then effOpen, the sample rate and the block size, as envfilter does. */
  static create(effects: EffectModule, options?: PluginOptions): Plugin;
  readonly effects: EffectModule;
  readonly numParams: number;
  readonly numPrograms: number;
  readonly numInputs: number;
  readonly numOutputs: number;
  readonly flags: number;
  readonly uniqueId: number;
  readonly version: number;
  readonly maxFrames: number;
  /** The input channels: views of the module's memory, maxFrames long. */
  readonly inputs: [Float32Array, Float32Array];
  /** The output channels, likewise. */
  readonly outputs: [Float32Array, Float32Array];
  dispatch(opcode: number, index?: number, value?: number, ptr?: number, opt?: number): number;
  /** The record's processReplacing over the first `frames` samples of inputs into outputs. */
  processReplacing(frames: number): void;
  /** The same with copies in and out (at most maxFrames frames). */
  process(left: Float32Array, right: Float32Array, into?: [Float32Array, Float32Array] | null):
    [Float32Array, Float32Array];
  /** The stored value from 0 to 1. */
  setParameter(index: number, value: number): void;
  getParameter(index: number): number;
  parameters(): number[];
  setParameters(values: ArrayLike<number>): void;
  parameterName(index: number): string;
  parameterLabel(index: number): string;
  parameterDisplay(index: number): string;
  programName(): string;
  setProgramName(name: string): void;
  program(): number;
  /** Loads the program's values and starts the filter from silence; a RangeError for no program. */
  setProgram(program: number): void;
  setSampleRate(rate: number): void;
  setBlockSize(frames: number): void;
  /** After the settings, before audio. */
  start(): void;
  stop(): void;
  close(): void;
  identity(): PresetIdentity;
  /** An .fxp into the current program, as envfilter --preset; an Error in the tool's words. */
  loadProgramFile(bytes: Uint8Array, options?: PresetFileOptions): void;
  /** An .fxb into every program, then its current one (or `program`), as envfilter --bank. */
  loadBankFile(bytes: Uint8Array, options?: PresetFileOptions & { program?: number | null }): void;
  saveProgramFile(): Uint8Array;
  saveBankFile(): Uint8Array;
  programs(): ProgramData[];
  loadPrograms(programs: ProgramData[], current: number): void;
  loadProgram(program: ProgramData): void;
}
