// Types of effect-state.mjs: an effect's whole state as plain data.
import type { Plugin } from '../host/plugin.mjs';

/** Every program's name and stored values, and the current program. */
export interface EffectState {
  programs: { name: string; parameters: number[] }[];
  program: number;
}

/** Reads it through the record (selecting each program in turn restarts the filter). */
export declare function effectState(effect: Plugin): EffectState;
/** Brings `effect` to `state`; nothing for a missing state. */
export declare function applyState(effect: Plugin, state: EffectState | null | undefined): void;
