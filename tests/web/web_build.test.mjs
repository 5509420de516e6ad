// The web build against the native one, through the ways each is met: web/render.mjs (the module
// in Node, through its record) against `envfilter render` bit for bit; the effect's texts and
// record through the JS host against `envfilter info --json`; the tool's preset reader and writer
// in the module against envfilter's files and refusals.
//
//   ENVFILTER=build/envfilter node --test tests/web/
//
// ENVFILTER names the native tool (its EnvelopeFilter.so beside it); ENVFILTER_WEB_MODULE the
// module (default build-web/site/envelopefilter.wasm, which scripts/web --build makes).
import assert from 'node:assert/strict';
import { execFileSync, spawnSync } from 'node:child_process';
import { mkdtempSync, readFileSync, rmSync, writeFileSync } from 'node:fs';
import { tmpdir } from 'node:os';
import { join } from 'node:path';
import { after, before, describe, test } from 'node:test';
import { fileURLToPath } from 'node:url';

import { compileEffectModule, decodeUtf8, EffectModule, encodeUtf8 } from '../../web/host/module.mjs';
import { Plugin } from '../../web/host/plugin.mjs';
import { displayLines, parseAssignment } from '../../web/host/settings.mjs';
import { readWav, writeFloatWav } from '../../web/tools/wav_files.mjs';

const root = fileURLToPath(new URL('../../', import.meta.url));
const envfilter = process.env.ENVFILTER ?? join(root, 'build/envfilter');
const modulePath = process.env.ENVFILTER_WEB_MODULE ?? join(root, 'build-web/site/envelopefilter.wasm');
const renderScript = join(root, 'web/render.mjs');
const kRate = 44100;

let scratch;
let effects;
before(async () => {
  scratch = mkdtempSync(join(tmpdir(), 'web-build-test-'));
  effects = await EffectModule.instantiate(await compileEffectModule(readFileSync(modulePath)));
});
after(() => rmSync(scratch, { recursive: true, force: true }));

function native(args) {
  return execFileSync(envfilter, args, { encoding: 'utf8', stdio: ['ignore', 'pipe', 'pipe'] });
}

function nativeInfo(args) {
  return JSON.parse(native(['info', '--json', ...args]));
}

// A fixed-seed generator, as the native tests' (a 32-bit linear congruential one).
function noise(seed) {
  let state = seed >>> 0;
  return () => {
    state = (Math.imul(state, 1664525) + 1013904223) >>> 0;
    return (state >>> 8) / 8388608 - 1;
  };
}

// Music-like: decaying noise bursts and tones of both channels apart, each followed by silence
// over which the filter rings down.
function bursts(seconds) {
  const frames = Math.round(seconds * kRate);
  const left = new Float32Array(frames);
  const right = new Float32Array(frames);
  const next = noise(7);
  const phrase = Math.round(0.25 * kRate);
  for (let i = 0; i < frames; i++) {
    const part = Math.floor(i / phrase) % 4;
    const t = i % phrase;
    if (part === 0) {
      const env = 0.9 * Math.exp(-t / 2500);
      left[i] = env * next();
      right[i] = 0.5 * env * next();
    } else if (part === 1) {
      const env = Math.exp(-t / 3000);
      left[i] = env * Math.sin(0.031 * t);
      right[i] = 0.7 * env * Math.sin(0.047 * t + 1);
    } else if (part === 2 && t < phrase / 4) {
      left[i] = 0.2 * next();
      right[i] = 0.2 * next();
    }
  }
  return [left, right];
}

// Subnormal input and long ring-down tails: a loud chord cut off at once, silence to ring down,
// random subnormal samples of either sign, a tone that decays from 2^-110 through the subnormal
// range to 0, and silence again.
function subnormalTails(seconds) {
  const frames = Math.round(seconds * kRate);
  const left = new Float32Array(frames);
  const right = new Float32Array(frames);
  const next = noise(11);
  const quarter = Math.floor(frames / 4);
  for (let i = 0; i < frames; i++) {
    if (i < quarter / 2) {
      left[i] = 0.8 * Math.sin(0.02 * i) + 0.1 * next();
      right[i] = 0.8 * Math.sin(0.03 * i);
    } else if (i >= quarter && i < 2 * quarter) {
      left[i] = next() * 2 ** -127;
      right[i] = Math.round(next() * 50) * 2 ** -149;
    } else if (i >= 2 * quarter && i < 3 * quarter) {
      const env = 2 ** (-110 - (45 * (i - 2 * quarter)) / quarter);
      left[i] = env * Math.sin(0.05 * i);
      right[i] = env * Math.cos(0.07 * i);
    }
  }
  return [left, right];
}

// Samples whose bits differ; two NaNs count as equal (which NaN an operation gives is not part of
// the arithmetic).
function bitsDiffering(a, b) {
  const x = new Uint32Array(a.buffer, a.byteOffset, a.length);
  const y = new Uint32Array(b.buffer, b.byteOffset, b.length);
  let differing = 0;
  for (let i = 0; i < x.length; i++) {
    if (x[i] !== y[i] && !(Number.isNaN(a[i]) && Number.isNaN(b[i]))) differing++;
  }
  return differing;
}

describe('web/render.mjs against envfilter render, bit for bit', () => {
  const signals = {
    bursts: bursts(3),
    'subnormal tails': subnormalTails(3),
  };
  const settings = {
    default: [],
    'bright and resonant': ['--set', 'cutoff=0.9', '--set', 'resonance=1', '--set', 'raise time=0',
      '--set', 'decay-time=1'],
    // The table falls away to subnormal entries and zeros above the threshold, and the cutoff
    // decays through the subnormal range.
    'closing table': ['--set', 'sense=0', '--set', 'threshold=0', '--set', 'cutoff=0.02',
      '--set', 'decay time=0'],
    // A subnormal feedback gain, which the x86 build reads as 0.
    'program 2, subnormal resonance': ['--program', '2', '--set', 'resonance=1e-40',
      '--set', 'sense=1', '--set', '4=0.7'],
    // Out of range: the filter runs away to infinities and NaNs, which each block end clears.
    'out of range': ['--allow-out-of-range', '--set', 'cutoff=2', '--set', 'resonance=1.5'],
    // In the units the displays show, as a person writes them.
    'in units': ['--set', 'cutoff=2.4kHz', '--set', 'resonance=50%', '--set', 'threshold=-52.5dB',
      '--set', 'raise time=12.5 ms', '--set', 'DECAY-TIME=0.3S', '--set', 'sense=-20 %'],
  };
  const blocks = [1, 64, 128, 333, 512];
  let compared = 0;

  for (const [signalName, channels] of Object.entries(signals)) {
    test(signalName, () => {
      const input = join(scratch, `${signalName.replace(/ /g, '-')}.wav`);
      writeFileSync(input, writeFloatWav(channels, kRate));
      for (const [settingName, args] of Object.entries(settings)) {
        for (const block of blocks) {
          const web = join(scratch, 'web.wav');
          const ours = join(scratch, 'native.wav');
          execFileSync(process.execPath, [renderScript, input, web, '--block', String(block),
            '--module', modulePath, ...args]);
          native(['render', input, ours, '--block', String(block), '--format', 'float',
            '--quiet', '--force', ...args]);
          const a = readWav(readFileSync(web), web);
          const b = readWav(readFileSync(ours), ours);
          assert.equal(a.channels.length, 2);
          for (let c = 0; c < 2; c++) {
            assert.equal(a.channels[c].length, b.channels[c].length);
            assert.equal(bitsDiffering(a.channels[c], b.channels[c]), 0,
              `${settingName}, block ${block}, channel ${c}: samples differ`);
            compared += a.channels[c].length;
          }
        }
      }
    });
  }

  test('a mono file: both inputs fed from its channel, the left output written', () => {
    const input = join(scratch, 'mono.wav');
    writeFileSync(input, writeFloatWav([bursts(1)[0]], kRate));
    const web = join(scratch, 'web-mono.wav');
    const ours = join(scratch, 'native-mono.wav');
    execFileSync(process.execPath, [renderScript, input, web, '--module', modulePath]);
    native(['render', input, ours, '--block', '128', '--format', 'float', '--quiet', '--force']);
    const a = readWav(readFileSync(web), web);
    const b = readWav(readFileSync(ours), ours);
    assert.equal(a.channels.length, 1);
    assert.equal(bitsDiffering(a.channels[0], b.channels[0]), 0);
    compared += a.channels[0].length;
  });

  after(() => console.log(`# web build against envfilter render: ${compared} samples compared, ` +
    'all bit for bit equal'));
});

describe('the effect through the JS host against envfilter info', () => {
  test('the record: identity, counts, programs', () => {
    const info = nativeInfo([]);
    const effect = Plugin.create(effects);
    assert.equal(effect.uniqueId, info.uniqueIdNumber);
    assert.equal(effect.version, info.version);
    assert.equal(effect.numInputs, info.inputs);
    assert.equal(effect.numOutputs, info.outputs);
    assert.equal(effect.numParams, info.parameters.length);
    assert.equal(effect.numPrograms, info.programs.length);
    for (const { index, name } of info.programs) {
      effect.setProgram(index);
      assert.equal(effect.programName(), name);
    }
    effect.close();
  });

  // Every parameter at each value (the same value for each parameter), out-of-range ones included.
  test('names, labels and display texts for the values tried', () => {
    const values = ['0', '1e-40', '1e-7', '0.001', '0.01', '0.0625', '0.1', '0.125', '0.2',
      '0.25', '0.3', '0.333333343', '0.4', '0.5', '0.55', '0.6', '0.666666687', '0.7', '0.75',
      '0.8', '0.9', '0.95', '0.99', '0.999', '0.9999', '1', '-0.001', '-1', '1.001', '1.5', '2',
      '10', '1e10', '3e38'];
    const effect = Plugin.create(effects);
    let texts = 0;
    for (const value of values) {
      const sets = Array.from({ length: effect.numParams }, (_, i) => ['--set', `${i}=${value}`]).flat();
      const info = nativeInfo(['--allow-out-of-range', ...sets]);
      for (const p of info.parameters) {
        const { index, value: stored } = parseAssignment(effect, `${p.index}=${value}`,
          { allowOutOfRange: true });
        effect.setParameter(index, stored);
        assert.equal(effect.getParameter(index), Math.fround(p.value), `parameter ${index} = ${value}`);
        assert.deepEqual(
          [effect.parameterName(index), effect.parameterLabel(index), effect.parameterDisplay(index)],
          [p.name, p.label, p.display], `parameter ${index} = ${value}`);
        texts += 3;
      }
    }
    effect.close();
    console.log(`# texts: ${texts} names, labels and display texts equal for ${values.length} values`);
  });
});

describe('--set in display units, as envfilter takes it', () => {
  test('the units come from the displays\' ends, the same line as the plug-in\'s ports', () => {
    const effect = Plugin.create(effects);
    const lines = displayLines(effect);
    assert.deepEqual(lines, nativeInfo([]).parameters.map((p) => ({ label: p.label,
      minimum: p.lv2Port.minimum, maximum: p.lv2Port.maximum })));
    effect.close();
  });

  test('values in units give envfilter\'s stored values', () => {
    const accepted = ['cutoff=2400 Hz', 'cutoff=6KHZ', 'cutoff=-0Hz', 'cutoff=1e-30kHz', 'cutoff=-0',
      'resonance=37.5 %', 'sense=-100%', 'threshold=-60dB', 'threshold=0 DB', 'raise-time=1ms',
      'raise_time=0.1s', 'decay time=509.99ms', '5=.01s', 'Decay Time = 0.25 s'];
    const effect = Plugin.create(effects);
    for (const text of accepted) {
      const expected = nativeInfo(['--set', text]).parameters;
      const { index, value } = parseAssignment(effect, text);
      assert.ok(Object.is(value, Math.fround(expected[index].value)), `${text}: ${value}`);
    }
    // Beyond the range where allowed, as the tool passes them on.
    const { index, value } = parseAssignment(effect, 'cutoff=7kHz', { allowOutOfRange: true });
    assert.equal(value, Math.fround(nativeInfo(['--allow-out-of-range', '--set', 'cutoff=7kHz'])
      .parameters[index].value));
    effect.close();
  });

  // Each refusal of web/render.mjs against envfilter render's: status 2, and the tool's words.
  test('refusals in the tool\'s words', () => {
    const input = join(scratch, 'short.wav');
    writeFileSync(input, writeFloatWav([new Float32Array(64), new Float32Array(64)], kRate));
    const refused = ['cutoff=2400', 'threshold=-52.5', 'resonance=50', 'sense=-20', 'cutoff=99999',
      'cutoff=50%', 'cutoff=7kHz', 'raise time=0.3 kHz', 'cutoff=2parsecs', 'cutoff=kHz', 'cutoff= kHz',
      'cutoff=1e39kHz', 'cutoff=1e30kHz', 'decay time=-5s', 'cutoff=1e39'];
    for (const text of refused) {
      const web = spawnSync(process.execPath, [renderScript, input, join(scratch, 'refused.wav'),
        '--module', modulePath, '--set', text], { encoding: 'utf8' });
      const ours = spawnSync(envfilter, ['render', input, join(scratch, 'refused-native.wav'),
        '--quiet', '--force', '--set', text], { encoding: 'utf8' });
      assert.equal(ours.status, 2, `${text}: ${ours.stderr}`);
      assert.equal(web.status, 2, `${text}: ${web.stderr}`);
      const message = web.stderr.trim().replace(/^render\.mjs: /, '');
      assert.ok(message !== '' && ours.stderr.includes(message),
        `${text}: "${message}" is not in envfilter's "${ours.stderr.trim()}"`);
    }
  });
});

describe('presets: the tool\'s reader and writer in the module', () => {
  const values = ['cutoff=0.7', 'resonance=0.2', 'sense=0.125', 'threshold=0.9', 'raise time=1',
    'decay time=0.05'];
  const sets = values.flatMap((v) => ['--set', v]);

  test('the files the web host writes are envfilter\'s, byte for byte', () => {
    const fxp = join(scratch, 'native.fxp');
    const fxb = join(scratch, 'native.fxb');
    native(['info', '--program', '1', ...sets, '--save-preset', fxp, '--save-bank', fxb]);
    const effect = Plugin.create(effects);
    effect.setProgram(1);
    for (const text of values) {
      const { index, value } = parseAssignment(effect, text);
      effect.setParameter(index, value);
    }
    assert.deepEqual(Buffer.from(effect.saveProgramFile()), readFileSync(fxp));
    assert.deepEqual(Buffer.from(effect.saveBankFile()), readFileSync(fxb));
    assert.equal(effect.program(), 1);
    effect.close();
  });

  test('envfilter\'s files load into the same settings', () => {
    const fxp = join(scratch, 'load.fxp');
    const fxb = join(scratch, 'load.fxb');
    native(['info', '--program', '3', ...sets, '--save-preset', fxp, '--save-bank', fxb]);
    const expected = nativeInfo(['--program', '3', ...sets]).parameters.map((p) => Math.fround(p.value));
    const effect = Plugin.create(effects);
    effect.loadProgramFile(readFileSync(fxp), { source: fxp });
    assert.deepEqual(effect.parameters(), expected);
    const bank = Plugin.create(effects);
    bank.loadBankFile(readFileSync(fxb), { source: fxb, program: 3 });
    assert.equal(bank.program(), 3);
    assert.deepEqual(bank.parameters(), expected);
    effect.close();
    bank.close();
  });

  // Each refusal of the reader, in the tool's own words; the instance is left as it was.
  test('a truncated, foreign or wrong-kind file is refused as envfilter refuses it', () => {
    const good = join(scratch, 'good.fxp');
    const bank = join(scratch, 'good.fxb');
    native(['info', '--save-preset', good, '--save-bank', bank]);
    const program = readFileSync(good);
    const foreign = Buffer.from(program);
    foreign.write('ABCD', 16, 'latin1');
    const cases = {
      'truncated.fxp': [program.subarray(0, 50), false],
      'short.fxp': [program.subarray(0, program.length - 1), false],
      'foreign.fxp': [foreign, false],
      'bank-as-program.fxp': [readFileSync(bank), false],
      'noise.fxb': [Buffer.from('RIFF....WAVEfmt not a preset at all'), true],
      'truncated.fxb': [readFileSync(bank).subarray(0, 200), true],
    };
    const effect = Plugin.create(effects);
    effect.setParameter(0, 0.25);
    for (const [name, [bytes, isBank]] of Object.entries(cases)) {
      const path = join(scratch, name);
      writeFileSync(path, bytes);
      const run = spawnSync(envfilter, ['info', isBank ? '--bank' : '--preset', path],
        { encoding: 'utf8' });
      assert.equal(run.status, 1, name);
      const load = () => (isBank ? effect.loadBankFile(bytes, { source: path }) :
        effect.loadProgramFile(bytes, { source: path }));
      assert.throws(load, (error) => {
        assert.ok(run.stderr.includes(error.message), `${name}: "${error.message}" is not in ` +
          `envfilter's "${run.stderr.trim()}"`);
        return true;
      });
      assert.equal(effect.getParameter(0), 0.25, `${name} changed the instance`);
    }
    effect.close();
  });

  test('a value outside 0 to 1 refuses the file before anything changes', () => {
    const effect = Plugin.create(effects);
    const bytes = effect.effects.encodePreset([{ name: 'odd', parameters: [0.5, 2, 0, 0, 0, 0] }],
      effect.identity());
    const path = join(scratch, 'odd.fxp');
    writeFileSync(path, bytes);
    const run = spawnSync(envfilter, ['info', '--preset', path], { encoding: 'utf8' });
    assert.equal(run.status, 1);
    assert.throws(() => effect.loadProgramFile(bytes, { source: path }), (error) => {
      assert.ok(run.stderr.includes(error.message), `"${error.message}" / "${run.stderr.trim()}"`);
      return true;
    });
    assert.equal(effect.getParameter(1), 0.5);
    effect.loadProgramFile(bytes, { source: path, allowOutOfRange: true });
    assert.equal(effect.getParameter(1), 2);
    effect.close();
  });
});

// The module's bypass crossfade as the worklet drives it, a block at a time at 48 kHz, switched
// between blocks (over loud input, subnormal input and a tail below 2^-100): the effect's output
// untouched while enabled, the input bit for bit once bypassed, and each faded sample the
// single-precision mix of docs/lv2.md (a sample below 2^-100 counts as 0, a result below 2^-126
// is a zero of its sign), which WebAssembly, without the hardware's flush, gives bit for bit as
// the x86-64 build does. Then the meters' readouts on silence and on a full-scale square wave.
describe('the bypass crossfade and the meters\' readouts', () => {
  const kBlock = 128;
  const kFade = 480; // 10 ms at 48 kHz
  const exported = () => effects.exports;

  // Runs [left, right] through `effect` in blocks; before(block) is called first, after(block,
  // first, frames) once the block is in effect.outputs.
  function runBlocks(effect, [left, right], before, after) {
    for (let first = 0, block = 0; first < left.length; first += kBlock, block++) {
      const frames = Math.min(kBlock, left.length - first);
      before(block);
      effect.inputs[0].set(left.subarray(first, first + frames));
      effect.inputs[1].set(right.subarray(first, first + frames));
      effect.processReplacing(frames);
      after(block, first, frames);
    }
  }

  test('wet while enabled, dry once bypassed, the fade as the LV2 build\'s', () => {
    const input = subnormalTails(1);
    const switches = new Map([[10, 1], [20, 0], [90, 1], [130, 0], [180, 1], [250, 0]]);
    const wet = [new Float32Array(input[0].length), new Float32Array(input[0].length)];
    const reference = Plugin.create(effects, { sampleRate: 48000, maxFrames: kBlock });
    runBlocks(reference, input, () => {}, (block, first, frames) => {
      for (const c of [0, 1]) wet[c].set(reference.outputs[c].subarray(0, frames), first);
    });
    reference.close();

    const effect = Plugin.create(effects, { sampleRate: 48000, maxFrames: kBlock });
    const fade = exported().bypass_create(48000, 0);
    assert.notEqual(fade, 0);
    const out = [new Float32Array(input[0].length), new Float32Array(input[0].length)];
    runBlocks(effect, input, (block) => {
      if (switches.has(block)) exported().bypass_set(fade, switches.get(block));
    }, (block, first, frames) => {
      exported().bypass_mix(fade, effect.pointers, effect.pointers + 8, frames);
      for (const c of [0, 1]) out[c].set(effect.outputs[c].subarray(0, frames), first);
    });
    exported().bypass_destroy(fade);
    effect.close();

    const heard = (x) => (Math.abs(x) < 2 ** -100 ? 0 : x);
    const expected = [new Float32Array(out[0].length), new Float32Array(out[0].length)];
    let bypassed = 0;
    let position = 0;
    let faded = 0;
    for (let i = 0; i < out[0].length; i++) {
      if (i % kBlock === 0 && switches.has(i / kBlock)) bypassed = switches.get(i / kBlock);
      if (bypassed ? position < kFade : position > 0) position += bypassed ? 1 : -1;
      const wetShare = Math.fround((kFade - position) / kFade);
      const dryShare = Math.fround(position / kFade);
      for (const c of [0, 1]) {
        if (position === 0) expected[c][i] = wet[c][i];
        else if (position === kFade) expected[c][i] = input[c][i];
        else {
          const sum = Math.fround(Math.fround(heard(wet[c][i]) * wetShare) +
            Math.fround(heard(input[c][i]) * dryShare));
          expected[c][i] = Math.abs(sum) < 2 ** -126 ? (sum < 0 || Object.is(sum, -0) ? -0 : 0) : sum;
          faded++;
        }
      }
    }
    assert.ok(faded > 6 * kFade, `${faded} faded samples`);
    for (const c of [0, 1]) assert.equal(bitsDiffering(out[c], expected[c]), 0, `channel ${c}`);
  });

  test('the readouts: the level step and the smoothed cutoff, in the controls\' units', () => {
    const effect = Plugin.create(effects, { sampleRate: 48000, maxFrames: kBlock });
    effect.setParameter(4, 0); // raise time 1 ms: the glide ends within a small part of a hertz
    effect.start();
    const second = 48000;
    const silence = [new Float32Array(second), new Float32Array(second)];
    runBlocks(effect, silence, () => {}, () => {});
    assert.equal(exported().effect_level_readout(effect.record), -Infinity);
    assert.ok(Math.abs(exported().effect_cutoff_readout(effect.record) - 2400) < 1,
      `${exported().effect_cutoff_readout(effect.record)} Hz at silence`);
    // Full scale at every frame: table step 127, about -6 dB; the table wide open, a quarter of
    // the rate.
    const square = [new Float32Array(second), new Float32Array(second)];
    for (let i = 0; i < second; i++) square[0][i] = square[1][i] = (i >> 5) % 2 ? 1 : -1;
    runBlocks(effect, square, () => {}, () => {});
    assert.equal(exported().effect_level_readout(effect.record), Math.fround(20 * Math.log10(127 / 256)));
    assert.ok(Math.abs(exported().effect_cutoff_readout(effect.record) - 12000) < 0.05,
      `${exported().effect_cutoff_readout(effect.record)} Hz at full scale`);
    effect.close();
  });
});

// The host's own UTF-8 codec (the worklet scope has no TextDecoder) against Node's, on random
// bytes drawn mostly from the values where sequences begin, continue and go wrong.
test('the host\'s UTF-8 decoder and encoder give what TextDecoder and TextEncoder give', () => {
  const next = noise(5);
  const interesting = [0x00, 0x41, 0x7f, 0x80, 0x8f, 0x90, 0x9f, 0xa0, 0xbf, 0xc0, 0xc1, 0xc2,
    0xdf, 0xe0, 0xed, 0xef, 0xf0, 0xf4, 0xf5, 0xff];
  const decoder = new TextDecoder();
  for (let round = 0; round < 20000; round++) {
    const length = Math.floor((next() + 1) * 6);
    const bytes = Uint8Array.from({ length }, () => {
      const r = next();
      return r < 0 ? interesting[Math.floor((r + 1) * interesting.length)] : Math.floor(r * 256);
    });
    const text = decoder.decode(bytes);
    assert.equal(decodeUtf8(bytes), text, `bytes ${Array.from(bytes)}`);
    assert.deepEqual(encodeUtf8(text), new TextEncoder().encode(text));
  }
});
