// The npm package as a web developer gets it: the tarball installed into a scratch project, and a
// render through the package's worklet processor (under a stand-in for the AudioWorklet scope,
// one 128-frame quantum per process call) equal to `envfilter render --block 128` bit for bit.
//
// TypeScript (tests/page/browser/node_modules, npm ci there) checks a use of the node's declarations.
//
//   node --test tests/page/package_test.mjs   with ENVFILTER_PACKAGE (the .tgz) and ENVFILTER_TOOL
import { test } from 'node:test';
import assert from 'node:assert/strict';
import { execFileSync } from 'node:child_process';
import { mkdtempSync, readFileSync, rmSync, writeFileSync, existsSync } from 'node:fs';
import { tmpdir } from 'node:os';
import { dirname, join, resolve } from 'node:path';
import { fileURLToPath } from 'node:url';

const tarball = resolve(process.env.ENVFILTER_PACKAGE ?? 'build-web/envelopefilter-web-1.0.0.tgz');
const tool = resolve(process.env.ENVFILTER_TOOL ?? 'build-web/envfilter');
const tsc = join(dirname(fileURLToPath(import.meta.url)), 'browser', 'node_modules', 'typescript', 'bin', 'tsc');

// A web developer's use of the node and of the host, as TypeScript sees them under --strict; each
// line marked @ts-expect-error must be refused.
const kTypedUse = `
import { EnvelopeFilterNode, type EffectState } from 'envelopefilter-web';
import { compileEffectModule, EffectModule } from 'envelopefilter-web/host/module';
import { Plugin } from 'envelopefilter-web/host/plugin';
import { effectState, applyState } from 'envelopefilter-web/effect-state';
import 'envelopefilter-web/processor';

export async function play(context: AudioContext, source: AudioNode): Promise<Float32Array> {
  await EnvelopeFilterNode.register(context);
  const node = new EnvelopeFilterNode(context, { parameters: { cutoff: 0.3, 'raise time': 0.1 }, program: 1, tap: 128 });
  source.connect(node).connect(context.destination);
  node.setParameter('resonance', 0.5);
  node.bypass = !node.bypass;
  const state: EffectState = { programs: [{ name: 'Mine', parameters: [0.1, 0.2, 0.3, 0.4, 0.5, 0.6] }], program: 0 };
  node.setState(state);
  const names: string[] = node.names;
  void names;
  // @ts-expect-error: a parameter's value is a number
  new EnvelopeFilterNode(context, { parameters: { cutoff: 'high' } });
  return (await node.tapped).output[0];
}

// The host without a browser, as the package's read-me shows it.
export async function render(wasm: Uint8Array, left: Float32Array, right: Float32Array): Promise<number[]> {
  const module = await compileEffectModule(wasm);
  const effect = Plugin.create(await EffectModule.instantiate(module), { sampleRate: 44100, maxFrames: 128 });
  effect.setParameter(0, 0.3);
  const start: EffectState = effectState(effect);
  applyState(effect, start);
  effect.start();
  const [outLeft, outRight]: [Float32Array, Float32Array] = effect.process(left, right);
  const bank: Uint8Array = effect.saveBankFile();
  effect.loadBankFile(bank, { source: 'mine.fxb', program: 1 });
  // @ts-expect-error: parameters are set by index
  effect.setParameter('cutoff', 0.3);
  effect.close();
  return [outLeft[0], outRight[0], effect.numParams];
}
`;

// The scratch project's script: render IN.raw (interleaved stereo float32, 44.1 kHz) into
// OUT.raw through the installed package's processor, with the settings as --set gives them.
const kScript = `
import { readFileSync, writeFileSync } from 'node:fs';
import { fileURLToPath } from 'node:url';
import { compileEffectModule, EffectModule } from 'envelopefilter-web/host/module';
import { Plugin } from 'envelopefilter-web/host/plugin';
import { effectState } from 'envelopefilter-web/effect-state';

const posted = [];
globalThis.sampleRate = 44100;
globalThis.AudioWorkletProcessor = class { constructor() { this.port = { postMessage: (m) => posted.push(m) }; } };
let Processor = null;
globalThis.registerProcessor = (name, type) => { if (name === 'envelope-filter') Processor = type; };
await import('envelopefilter-web/processor');

const [inPath, outPath, settingsJson] = process.argv.slice(2);
const wasm = readFileSync(fileURLToPath(import.meta.resolve('envelopefilter-web/envelopefilter.wasm')));
const module = await compileEffectModule(wasm);
// The effect's own programs, then the program and the values asked for.
const { program, values } = JSON.parse(settingsJson);
const state = effectState(Plugin.create(await EffectModule.instantiate(module)));
state.program = program;
for (const [index, value] of Object.entries(values)) state.programs[program].parameters[index] = value;
const processor = new Processor({ processorOptions: { module, state } });
const interleaved = new Float32Array(readFileSync(inPath).buffer.slice(0));
const frames = interleaved.length / 2;
const out = new Float32Array(frames * 2);
for (let at = 0; at < frames; at += 128) {
  const n = Math.min(128, frames - at);
  const input = [new Float32Array(n), new Float32Array(n)];
  for (let i = 0; i < n; i++) { input[0][i] = interleaved[2 * (at + i)]; input[1][i] = interleaved[2 * (at + i) + 1]; }
  const output = [new Float32Array(n), new Float32Array(n)];
  if (processor.process([input], [output]) !== true) throw new Error('the processor stopped');
  for (let i = 0; i < n; i++) { out[2 * (at + i)] = output[0][i]; out[2 * (at + i) + 1] = output[1][i]; }
}
writeFileSync(outPath, Buffer.from(out.buffer));
`;

function floatWav(path, interleaved, rate) {
  const bytes = Buffer.alloc(44 + interleaved.byteLength);
  bytes.write('RIFF', 0, 'latin1');
  bytes.writeUInt32LE(36 + interleaved.byteLength, 4);
  bytes.write('WAVEfmt ', 8, 'latin1');
  bytes.writeUInt32LE(16, 16);
  bytes.writeUInt16LE(3, 20);
  bytes.writeUInt16LE(2, 22);
  bytes.writeUInt32LE(rate, 24);
  bytes.writeUInt32LE(rate * 8, 28);
  bytes.writeUInt16LE(8, 32);
  bytes.writeUInt16LE(32, 34);
  bytes.write('data', 36, 'latin1');
  bytes.writeUInt32LE(interleaved.byteLength, 40);
  Buffer.from(interleaved.buffer).copy(bytes, 44);
  writeFileSync(path, bytes);
}

function wavData(path) {
  const bytes = readFileSync(path);
  for (let at = 12; at + 8 <= bytes.length;) {
    const size = bytes.readUInt32LE(at + 4);
    if (bytes.toString('latin1', at, at + 4) === 'data') return new Uint32Array(bytes.buffer.slice(bytes.byteOffset + at + 8, bytes.byteOffset + at + 8 + size));
    at += 8 + size + (size & 1);
  }
  throw new Error(`${path}: no data chunk`);
}

test('the packed package installs, and its worklet processor renders as envfilter does', () => {
  const scratch = mkdtempSync(join(tmpdir(), 'envfilter-package-'));
  try {
    writeFileSync(join(scratch, 'package.json'), JSON.stringify({ name: 'scratch', private: true, type: 'module' }));
    execFileSync('npm', ['install', '--no-audit', '--no-fund', '--loglevel=error', tarball], { cwd: scratch });
    const installed = join(scratch, 'node_modules', 'envelopefilter-web');
    for (const file of ['envelopefilter.wasm', 'worklet/envelope-filter-node.mjs', 'worklet/envelope-filter-node.d.ts',
      'worklet/envelope-filter-processor.mjs', 'host/module.mjs', 'host/plugin.mjs', 'host/module.d.mts',
      'host/plugin.d.mts', 'worklet/effect-state.d.mts']) {
      assert.ok(existsSync(join(installed, file)), `the package holds ${file}`);
    }
    writeFileSync(join(scratch, 'render.mjs'), kScript);

    writeFileSync(join(scratch, 'use.ts'), kTypedUse);
    writeFileSync(join(scratch, 'tsconfig.json'), JSON.stringify({
      compilerOptions: { strict: true, noEmit: true, module: 'nodenext', moduleResolution: 'nodenext',
        target: 'es2022', lib: ['es2022', 'dom'], types: [], noUncheckedSideEffectImports: true },
      files: ['use.ts'],
    }));
    execFileSync('node', [tsc, '--strict', '-p', scratch], { cwd: scratch, stdio: 'inherit' });

    // Notes at falling levels with silence between: the attacks, the glides and the ring-downs.
    const rate = 44100, frames = rate;
    const interleaved = new Float32Array(frames * 2);
    for (let i = 0; i < frames; i++) {
      const t = i / rate, note = Math.floor(t / 0.25), local = t - note * 0.25;
      const level = [0.9, 0.2, 0.05, 1.1][note] * Math.exp(-local / 0.04) * (local < 0.15 ? 1 : 0);
      interleaved[2 * i] = Math.fround(level * (((110 * (note + 1) * t) % 1) * 2 - 1));
      interleaved[2 * i + 1] = Math.fround(0.6 * level * Math.sin(2 * Math.PI * 75 * t));
    }
    writeFileSync(join(scratch, 'in.raw'), Buffer.from(interleaved.buffer));
    floatWav(join(scratch, 'in.wav'), interleaved, rate);

    // Program 2 with three values changed: the same as --program and --set.
    const settings = { program: 2, values: { 0: Math.fround(0.2), 1: Math.fround(0.9), 3: Math.fround(0.3) } };
    execFileSync('node', ['render.mjs', 'in.raw', 'out.raw', JSON.stringify(settings)], { cwd: scratch });
    execFileSync(tool, ['render', '-q', '--block', '128', '--format', 'float', '--program', '2',
      '--set', 'cutoff=0.2', '--set', 'resonance=0.9', '--set', 'threshold=0.3',
      join(scratch, 'in.wav'), join(scratch, 'native.wav')]);
    const ours = new Uint32Array(readFileSync(join(scratch, 'out.raw')).buffer.slice(0));
    const native = wavData(join(scratch, 'native.wav'));
    assert.equal(ours.length, native.length);
    let differing = 0;
    for (let i = 0; i < ours.length; i++) if (ours[i] !== native[i]) differing++;
    assert.equal(differing, 0, `${differing} of ${ours.length} samples differ`);
  } finally {
    rmSync(scratch, { recursive: true, force: true });
  }
});
