// Types of module.mjs: loading envelopefilter.wasm, and the tool's preset reader and writer.

/** The module's bytes, a fetch Response, its address (fetched: not in a worklet), or the module. */
export type EffectModuleSource = WebAssembly.Module | BufferSource | Response | string | URL;

/** Compiles envelopefilter.wasm. */
export declare function compileEffectModule(source: EffectModuleSource): Promise<WebAssembly.Module>;

/** The four numbers a preset file is checked against: the plug-in's record gives them. */
export interface PresetIdentity {
  uniqueId: number;
  version: number;
  numParams: number;
  numPrograms: number;
}

/** A program's name and stored values. */
export interface ProgramData {
  name: string;
  parameters: number[];
}

/** One instance of the module: one memory, any number of effects. */
export declare class EffectModule {
  static instantiate(module: WebAssembly.Module): Promise<EffectModule>;
  /** For a worklet's processor constructor, which cannot wait. */
  static instantiateSync(module: WebAssembly.Module): EffectModule;
  constructor(instance: WebAssembly.Instance);
  readonly exports: WebAssembly.Exports;
  readonly memory: WebAssembly.Memory;
  readonly table: WebAssembly.Table;
  readonly u8: Uint8Array;
  readonly i32: Int32Array;
  readonly f32: Float32Array;
  malloc(bytes: number): number;
  free(pointer: number): void;
  functionAt(index: number): Function;
  addFunction(callback: (effect: number, opcode: number, index: number, value: number, ptr: number,
    opt: number) => number): number;
  removeFunction(index: number): void;
  /** The plug-in's entry: a new instance's record (its address), or 0. */
  main(callbackIndex: number): number;
  readText(pointer: number, limit?: number): string;
  allocText(text: string, minimumBytes?: number): number;
  /** The tool's preset reader; throws an Error in the tool's words, naming `source`. */
  decodePreset(bytes: Uint8Array, identity: PresetIdentity, options?: { bank?: boolean; source?: string }):
    { programs: ProgramData[]; currentProgram: number | null };
  /** The tool's preset writer: a program file (the first program) or a bank. */
  encodePreset(programs: ProgramData[], identity: PresetIdentity, options?: { bank?: boolean }): Uint8Array;
}

export declare function encodeUtf8(text: string): Uint8Array;
export declare function decodeUtf8(bytes: Uint8Array): string;
