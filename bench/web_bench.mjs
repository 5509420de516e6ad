#!/usr/bin/env node
// Speed of the web build's audio engine in Node beside the native one, in one run: nanoseconds
// per stereo frame of processReplacing through the record, over one pass of 32768 frames in
// blocks of one size per iteration, as bench/engine_bench.cpp times the native library (the same
// loop, the same inputs: music-like and the subnormal tail of tests/support/signals.h). Best of
// the repetitions, each at least --min-time seconds.
//
//   node bench/web_bench.mjs [--module build-web/site/envelopefilter.wasm]
//        [--native build/bench/envfilter_bench] [--repetitions 10] [--min-time 0.05]
//
// With --native, the native benchmark runs first with the same repetitions and minimum time,
// and the table gives both and their ratio. Also the share of a 128-frame quantum's real-time
// budget at 48 kHz that the web build takes.
import { execFileSync } from 'node:child_process';
import { mkdtempSync, readFileSync, rmSync } from 'node:fs';
import { tmpdir } from 'node:os';
import { join } from 'node:path';
import { fileURLToPath } from 'node:url';
import { parseArgs } from 'node:util';

import { compileEffectModule, EffectModule } from '../web/host/module.mjs';
import { Plugin } from '../web/host/plugin.mjs';

const kFrames = 32768;
const kBlocks = [1, 64, 128, 512, 4096];
const kNativeBlocks = new Set([1, 64, 512, 4096]); // those bench/engine_bench.cpp runs

const { values: options } = parseArgs({
  options: {
    module: { type: 'string',
      default: fileURLToPath(new URL('../build-web/site/envelopefilter.wasm', import.meta.url)) },
    native: { type: 'string' },
    repetitions: { type: 'string', default: '10' },
    'min-time': { type: 'string', default: '0.05' },
  },
});
const repetitions = Number(options.repetitions);
const minTime = Number(options['min-time']);

// The signals of tests/support/signals.h, computed the same way (its exp and sin in double here,
// so a sample may differ from the native one in its last bit: the same signal for speed).
function noise(seed) {
  let state = seed >>> 0;
  return () => {
    state = (Math.imul(state, 1664525) + 1013904223) >>> 0;
    return Math.fround(Math.fround((state >>> 8) * Math.fround(2 / 16777216)) - 1);
  };
}

function musicLike(frames) {
  const left = new Float32Array(frames);
  const right = new Float32Array(frames);
  const next = noise(1);
  const phrase = 4410;
  for (let i = 0; i < frames; i++) {
    const part = Math.floor(i / phrase) % 4;
    const t = i % phrase;
    if (part === 0) {
      const env = Math.fround(0.8 * Math.exp(-t / 1500));
      left[i] = env * next();
      right[i] = env * next();
    } else if (part === 1 || part === 2) {
      const env = Math.fround(0.9 * Math.exp(-t / 2000));
      left[i] = env * Math.sin(Math.fround(Math.fround(0.0627) * t));
      right[i] = env * Math.sin(Math.fround(Math.fround(Math.fround(0.1254) * t) + Math.fround(0.3)));
    }
  }
  return [left, right];
}

function denormalTail(frames) {
  const left = new Float32Array(frames);
  const right = new Float32Array(frames);
  for (let i = 0; i < frames; i++) {
    const env = 2 ** (-120 - (30 * i) / frames);
    left[i] = env * Math.sin(0.05 * i);
    right[i] = env * Math.cos(0.07 * i);
  }
  return [left, right];
}

const kInputs = { music: musicLike(kFrames), denormal_tail: denormalTail(kFrames) };

// One instance, its whole input and output in the module's memory, processReplacing through the
// record block after block over pointers into them, as the native loop does.
function timeWeb(effects, [left, right], block) {
  const effect = Plugin.create(effects, { sampleRate: 44100, maxFrames: block });
  effect.start();
  const channels = effects.malloc(4 * kFrames * 4);
  const pointers = effects.malloc(4 * 4);
  const f32 = effects.f32;
  f32.set(left, channels >> 2);
  f32.set(right, (channels >> 2) + kFrames);
  const i32 = effects.i32;
  const run = effect.processReplacingFn;
  const record = effect.record;
  const pass = () => {
    for (let done = 0; done < kFrames; done += block) {
      const n = Math.min(block, kFrames - done);
      for (let c = 0; c < 4; c++) i32[(pointers >> 2) + c] = channels + (c * kFrames + done) * 4;
      run(record, pointers, pointers + 8, n);
    }
  };
  let best = Infinity;
  pass(); // warm-up: the engine compiled at full speed
  for (let r = 0; r < repetitions; r++) {
    let passes = 0;
    const start = process.hrtime.bigint();
    let elapsed = 0;
    do {
      pass();
      passes++;
      elapsed = Number(process.hrtime.bigint() - start) / 1e9;
    } while (elapsed < minTime);
    best = Math.min(best, (elapsed * 1e9) / (passes * kFrames));
  }
  effects.free(channels);
  effects.free(pointers);
  effect.close();
  return best;
}

function timeNative(path) {
  const dir = mkdtempSync(join(tmpdir(), 'web-bench-'));
  try {
    const out = join(dir, 'native.json');
    execFileSync(path, [`--benchmark_filter=^engine/(music|denormal_tail)/`,
      `--benchmark_repetitions=${repetitions}`, `--benchmark_min_time=${minTime}`,
      '--benchmark_enable_random_interleaving=true', `--benchmark_out=${out}`,
      '--benchmark_out_format=json'], { stdio: ['ignore', 'ignore', 'inherit'] });
    const ns = {};
    for (const b of JSON.parse(readFileSync(out, 'utf8')).benchmarks) {
      if (b.aggregate_name === 'best') ns[b.run_name] = b.ns_per_frame * 1e9;
    }
    return ns;
  } finally {
    rmSync(dir, { recursive: true, force: true });
  }
}

const native = options.native ? timeNative(options.native) : {};
const effects = await EffectModule.instantiate(await compileEffectModule(readFileSync(options.module)));

console.log(`ns per stereo frame, best of ${repetitions} repetitions (Node ${process.version})`);
console.log(['input', 'block', 'native', 'web', 'web/native'].map((h) => h.padStart(14)).join(''));
for (const [name, signal] of Object.entries(kInputs)) {
  for (const block of kBlocks) {
    const web = timeWeb(effects, signal, block);
    const nat = kNativeBlocks.has(block) ? native[`engine/${name}/${block}`] : undefined;
    console.log([name, block, nat?.toFixed(2) ?? '-', web.toFixed(2),
      nat ? (web / nat).toFixed(2) : '-'].map((v) => String(v).padStart(14)).join(''));
    if (name === 'music' && block === 128) {
      const budget = (128 / 48000) * 1e9;
      console.log(`${''.padStart(14)}a 128-frame quantum: ${(web * 128 / 1000).toFixed(2)} us, ` +
        `${((web * 128 * 100) / budget).toFixed(3)}% of its ${(budget / 1e6).toFixed(3)} ms at 48 kHz`);
    }
  }
}
