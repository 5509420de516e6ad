// An effect's whole state as plain data, to hand from one instance to another (the page's to the
// worklet's and the render's): every program's name and values, and the current program.
//   { programs: [{ name, parameters: [numbers] }], program }

// Reads it through the record. Selecting each program in turn restarts the filter from silence:
// for an instance that runs no audio (the page's own).
export function effectState(effect) {
  return { programs: effect.programs(), program: effect.program() };
}

// Brings `effect` to `state`: each program's name and values, then the current program (which
// starts the filter from silence). Nothing for a missing state.
export function applyState(effect, state) {
  if (!state) return;
  effect.loadPrograms(state.programs, state.program);
}
