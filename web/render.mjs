#!/usr/bin/env node
// Renders a WAV file through the web build of the plug-in, as `envfilter render` does through the
// native one: the same order of requests, the same block loop, a 32-bit float WAV out.
//
//   node web/render.mjs IN.wav OUT.wav [--block N] [--program N] [--preset FILE.fxp]
//                       [--bank FILE.fxb] [--set NAME=VALUE]... [--allow-out-of-range]
//                       [--module envelopefilter.wasm]
//
// Run from the repository after `scripts/web --build` (the module is then in build-web/site/).
import { readFileSync, writeFileSync } from 'node:fs';
import { basename } from 'node:path';
import { fileURLToPath } from 'node:url';
import { parseArgs } from 'node:util';

import { compileEffectModule, EffectModule } from './host/module.mjs';
import { Plugin } from './host/plugin.mjs';
import { readWav, writeFloatWav } from './tools/wav_files.mjs';
import { parseAssignment } from './host/settings.mjs';

const kDefaultModule = fileURLToPath(new URL('../build-web/site/envelopefilter.wasm', import.meta.url));
const kLargestBlock = 65536; // as envfilter takes --block

const kUsage = `usage: node web/render.mjs IN.wav OUT.wav [options]

Renders IN (a WAV file, mono or stereo) through the plug-in's web build into OUT, a 32-bit float
WAV of the same length, channels and rate.

  --block N         frames per processReplacing call, 1 to ${kLargestBlock} (default 128, the
                    Web Audio quantum; the last block may be shorter)
  --program N       the program to start from (0 to 3)
  --preset FILE     a program file (.fxp) into the current program
  --bank FILE       a bank file (.fxb) into every program
  --set NAME=VALUE  a parameter by name (any case, '-' or ' ') or index; VALUE the stored
                    value from 0 to 1, or one in the unit the parameter shows (2.4kHz, 50%,
                    -52.5dB, 63.5ms, 0.2s; any case, a space before the unit as you like);
                    may be repeated
  --allow-out-of-range
                    accept finite values outside 0 to 1, from --set and from presets
  --module FILE     the module (default ${kDefaultModule})
  --help            this text`;

function fail(message, status = 1) {
  process.stderr.write(`render.mjs: ${message}\n`);
  process.exit(status);
}

function parseCommandLine(argv) {
  let parsed;
  try {
    parsed = parseArgs({
      args: argv,
      allowPositionals: true,
      options: {
        block: { type: 'string', default: '128' },
        program: { type: 'string' },
        preset: { type: 'string' },
        bank: { type: 'string' },
        set: { type: 'string', multiple: true, default: [] },
        'allow-out-of-range': { type: 'boolean', default: false },
        module: { type: 'string', default: kDefaultModule },
        help: { type: 'boolean', default: false },
      },
    });
  } catch (error) {
    fail(`${error.message}\n${kUsage}`, 2);
  }
  const { values, positionals } = parsed;
  if (values.help) {
    process.stdout.write(`${kUsage}\n`);
    process.exit(0);
  }
  if (positionals.length !== 2) fail(`expected IN.wav and OUT.wav\n${kUsage}`, 2);
  const block = /^[0-9]+$/.test(values.block) ? Number(values.block) : NaN;
  if (!(block >= 1 && block <= kLargestBlock)) {
    fail(`--block ${values.block}: expected a whole number from 1 to ${kLargestBlock}`, 2);
  }
  const program = values.program === undefined ? null :
    /^[0-9]+$/.test(values.program) ? Number(values.program) : NaN;
  if (Number.isNaN(program)) fail(`--program ${values.program}: expected a program number`, 2);
  return { ...values, input: positionals[0], output: positionals[1], block, program };
}

async function main() {
  const options = parseCommandLine(process.argv.slice(2));
  let audio;
  try {
    audio = readWav(readFileSync(options.input), options.input);
  } catch (error) {
    fail(error.code ? `${options.input}: cannot read: ${error.message}` : error.message);
  }

  let effects;
  try {
    effects = await EffectModule.instantiate(await compileEffectModule(readFileSync(options.module)));
  } catch (error) {
    fail(`${options.module}: ${error.message} (build it with scripts/web --build)`);
  }
  const effect = Plugin.create(effects, { sampleRate: audio.sampleRate, maxFrames: options.block });
  try {
    // The settings in envfilter's order: bank, program, preset, then every --set at once.
    const allowOutOfRange = options['allow-out-of-range'];
    if (options.bank) {
      effect.loadBankFile(readFileSync(options.bank), { source: options.bank,
        program: options.program, allowOutOfRange });
    } else if (options.program !== null) {
      effect.setProgram(options.program);
    }
    if (options.preset) {
      effect.loadProgramFile(readFileSync(options.preset), { source: options.preset,
        allowOutOfRange });
    }
    const assignments = options.set.map((text) => parseAssignment(effect, text, { allowOutOfRange }));
    for (const { index, value } of assignments) effect.setParameter(index, value);
  } catch (error) {
    fail(error.message, error.usage ? 2 : 1);
  }

  effect.start();
  const [left, right] = audio.channels.length === 1 ?
    [audio.channels[0], audio.channels[0]] : audio.channels;
  const outLeft = new Float32Array(audio.frames);
  const outRight = new Float32Array(audio.frames);
  for (let start = 0; start < audio.frames; start += options.block) {
    const end = Math.min(start + options.block, audio.frames);
    effect.inputs[0].set(left.subarray(start, end));
    effect.inputs[1].set(right.subarray(start, end));
    effect.processReplacing(end - start);
    outLeft.set(effect.outputs[0].subarray(0, end - start), start);
    outRight.set(effect.outputs[1].subarray(0, end - start), start);
  }
  effect.stop();
  effect.close();

  // A mono file gets the left output, as envfilter writes it.
  const channels = audio.channels.length === 1 ? [outLeft] : [outLeft, outRight];
  try {
    writeFileSync(options.output, writeFloatWav(channels, audio.sampleRate));
  } catch (error) {
    fail(`${options.output}: cannot write: ${error.message}`);
  }
}

main().catch((error) => fail(`${basename(process.argv[1])}: ${error.stack ?? error}`));
