// Written from frame/aeffect.h by web/record_layout_writer.cpp, which the web build runs,
// failing where this copy differs: do not edit.
// The record's fields the JS host reads, at their offsets in the module's layout (144 bytes).
export const kRecord = Object.freeze({
  magic: 0,
  dispatcher: 4,
  setParameter: 12,
  getParameter: 16,
  numPrograms: 20,
  numParams: 24,
  numInputs: 28,
  numOutputs: 32,
  flags: 36,
  uniqueID: 72,
  version: 76,
  processReplacing: 80,
});
export const kEffectMagic = 1450406992;
export const kFlagCanReplacing = 16;
// Requests through the dispatcher, and from the effect through the host callback.
export const Opcode = Object.freeze({
  open: 0,
  close: 1,
  setProgram: 2,
  getProgram: 3,
  setProgramName: 4,
  getProgramName: 5,
  getParamLabel: 6,
  getParamDisplay: 7,
  getParamName: 8,
  setSampleRate: 10,
  setBlockSize: 11,
  mainsChanged: 12,
});
export const HostOpcode = Object.freeze({
  automate: 0,
  version: 1,
  currentId: 2,
  idle: 3,
});
