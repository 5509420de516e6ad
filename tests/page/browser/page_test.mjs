// The page in a real browser: Debian's chromium, headless, driven by playwright-core, against the
// built site served on 127.0.0.1 by this process. Run inside a network namespace of its own with
// nothing but loopback (run.sh does that), so the browser reaches nothing but this server.
//
//   node --test page_test.mjs      with ENVFILTER_SITE (the built site), ENVFILTER_TOOL (envfilter),
//                                  ENVFILTER_SHOTS (the folder for the screenshots)
//
// What is compared with the native tool is compared bit for bit: samples as 32-bit patterns.
import { test, before, after } from 'node:test';
import assert from 'node:assert/strict';
import { execFileSync, spawn, spawnSync } from 'node:child_process';
import { mkdtempSync, readFileSync, writeFileSync, rmSync, mkdirSync } from 'node:fs';
import { tmpdir } from 'node:os';
import { createServer } from 'node:net';
import { dirname, join, resolve } from 'node:path';
import { fileURLToPath } from 'node:url';
import { chromium } from 'playwright-core';
import { serveStatic } from './static_server.mjs';

const site = resolve(process.env.ENVFILTER_SITE ?? 'build-web/site');
const tool = resolve(process.env.ENVFILTER_TOOL ?? 'build-web/envfilter');
const shots = resolve(process.env.ENVFILTER_SHOTS ?? 'build-web');
const browserPath = process.env.ENVFILTER_CHROMIUM ?? '/usr/bin/chromium';
const packageTarball = process.env.ENVFILTER_PACKAGE;  // the npm package, packed
const vite = resolve(dirname(fileURLToPath(import.meta.url)), '../../../web/node_modules/vite/bin/vite.js');

let server, url, browser, work;

// The samples of a float WAV as 32-bit patterns, one array per channel (test-side reader for our
// own outputs and the tool's).
function wavChannels(path) {
  const bytes = readFileSync(path);
  const view = new DataView(bytes.buffer, bytes.byteOffset, bytes.byteLength);
  let at = 12, channels = 0, bits = 0, format = 0;
  while (at + 8 <= bytes.length) {
    const id = bytes.toString('latin1', at, at + 4);
    const size = view.getUint32(at + 4, true);
    if (id === 'fmt ') {
      format = view.getUint16(at + 8, true);
      channels = view.getUint16(at + 10, true);
      bits = view.getUint16(at + 22, true);
      if (format === 0xfffe) format = view.getUint16(at + 32, true);
    } else if (id === 'data') {
      assert.equal(format, 3, `${path}: not float samples`);
      assert.equal(bits, 32, `${path}: not 32-bit samples`);
      const frames = Math.floor(size / (4 * channels));
      const out = Array.from({ length: channels }, () => new Uint32Array(frames));
      for (let i = 0; i < frames; i++) {
        for (let c = 0; c < channels; c++) out[c][i] = view.getUint32(at + 8 + (i * channels + c) * 4, true);
      }
      return out;
    }
    at += 8 + size + (size & 1);
  }
  throw new Error(`${path}: no data chunk`);
}

function floatWavFile(path, channels, sampleRate) {
  const frames = channels[0].length, count = channels.length;
  const out = Buffer.alloc(44 + frames * count * 4);
  out.write('RIFF', 0, 'latin1');
  out.writeUInt32LE(36 + frames * count * 4, 4);
  out.write('WAVEfmt ', 8, 'latin1');
  out.writeUInt32LE(16, 16);
  out.writeUInt16LE(3, 20);
  out.writeUInt16LE(count, 22);
  out.writeUInt32LE(sampleRate, 24);
  out.writeUInt32LE(sampleRate * count * 4, 28);
  out.writeUInt16LE(count * 4, 32);
  out.writeUInt16LE(32, 34);
  out.write('data', 36, 'latin1');
  out.writeUInt32LE(frames * count * 4, 40);
  for (let i = 0; i < frames; i++) for (let c = 0; c < count; c++) out.writeFloatLE(channels[c][i], 44 + (i * count + c) * 4);
  writeFileSync(path, out);
}

// Stereo notes at falling levels, each a decaying bright tone, with silence between them over
// which the filter rings down, and a few subnormal samples in the input.
function testSignal(rate) {
  const frames = Math.round(1.6 * rate);
  const left = new Float32Array(frames), right = new Float32Array(frames);
  const notes = [[110, 1.0, 0.5], [220, 0.3, 0.7], [55, 0.05, 0.02], [330, 1.2, 0.1]];
  notes.forEach(([hz, a, b], n) => {
    const start = Math.round(n * 0.35 * rate);
    for (let i = 0; i < Math.round(0.2 * rate); i++) {
      const t = i / rate, envelope = Math.exp(-t / 0.05);
      const saw = ((hz * t) % 1) * 2 - 1;
      left[start + i] = Math.fround(a * envelope * saw);
      right[start + i] = Math.fround(b * envelope * Math.sin(2 * Math.PI * 1.5 * hz * t));
    }
  });
  for (let i = 0; i < 64; i++) left[frames - 200 + i] = (i % 2 ? -1 : 1) * 2 ** -140;
  return [left, right];
}

function differingSamples(a, b) {
  assert.equal(a.length, b.length, 'channel count');
  let count = 0;
  for (let c = 0; c < a.length; c++) {
    assert.equal(a[c].length, b[c].length, 'length');
    for (let i = 0; i < a[c].length; i++) if (a[c][i] !== b[c][i]) count++;
  }
  return count;
}

const nativeInfo = (...sets) =>
  JSON.parse(execFileSync(tool, ['info', '--json', ...sets.flatMap((s) => ['--set', s])], { encoding: 'utf8' }));

// Opens the page (with `hash`), failing the test on any console error or page error.
// `before` runs in the page before its own scripts (to take a feature away).
async function openPage(hash = '', viewport = { width: 1280, height: 900 }, { before = null, permissions = [] } = {}) {
  const context = await browser.newContext({ viewport, acceptDownloads: true, permissions });
  const page = await context.newPage();
  if (before) await page.addInitScript(before);
  const problems = [];
  page.on('console', (message) => { if (message.type() === 'error') problems.push(message.text()); });
  page.on('pageerror', (error) => problems.push(String(error)));
  await page.goto(`${url}${hash}`);
  await page.waitForSelector('body[data-ready="true"]', { timeout: 30000 });
  return { context, page, problems };
}

async function shownTexts(page) {
  return page.$$eval('.control', (boxes) => boxes.map((box) => ({
    name: box.querySelector('label.name').textContent,
    display: box.querySelector('output').dataset.display,
    label: box.querySelector('.unit').textContent,
    value: box.querySelector('input[type="range"]').dataset.value,
  })));
}

before(async () => {
  work = mkdtempSync(join(tmpdir(), 'envfilter-page-'));
  ({ server, url } = await serveStatic(site));
  browser = await chromium.launch({
    executablePath: browserPath,
    args: ['--disable-background-networking', '--disable-component-update', '--no-first-run',
      '--disable-sync', '--disable-gpu', '--autoplay-policy=no-user-gesture-required',
      '--use-fake-device-for-media-stream'],
  });
  const signal = testSignal(44100);
  floatWavFile(join(work, 'in.wav'), signal, 44100);
  floatWavFile(join(work, 'mono.wav'), [signal[0]], 44100);
  mkdirSync(shots, { recursive: true });
});

after(async () => {
  await browser?.close();
  server?.close();
  if (work) rmSync(work, { recursive: true, force: true });
});

test('the page loads without errors and its controls show the effect\'s texts', async () => {
  const { context, page, problems } = await openPage();
  const native = nativeInfo().parameters;
  const shown = await shownTexts(page);
  assert.equal(shown.length, native.length);
  shown.forEach((control, i) => {
    assert.equal(control.name, native[i].name);
    assert.equal(control.display, native[i].display);
    assert.equal(control.label, native[i].label.trim());
  });
  const programs = await page.$$eval('#program-select option', (options) => options.map((o) => o.textContent));
  assert.deepEqual(programs, nativeInfo().programs.map((p) => `${p.index}: ${p.name}`));
  await page.screenshot({ path: join(shots, 'web-page.png'), fullPage: true });
  await context.close();
  assert.deepEqual(problems, []);
});

test('moving a control and typing a value show the texts the native host shows', async () => {
  const { context, page, problems } = await openPage();
  const before = await shownTexts(page);
  for (const [index, keys] of [[0, 7], [3, 3], [5, 12]]) {
    await page.focus(`#param-${index}`);
    for (let k = 0; k < keys; k++) await page.keyboard.press('ArrowRight');
  }
  // Typed in units as --set takes them: the same stored values as the tool's.
  const typed = [[4, '100.5'], [1, '37 %'], [2, '-20%'], [0, '1.5kHz'], [5, '0.3 s']];
  for (const [index, text] of typed) {
    await page.fill(`#param-${index}-typed`, text);
    await page.press(`#param-${index}-typed`, 'Enter');
  }
  const shown = await shownTexts(page);
  const native = nativeInfo(...shown.map((control, i) => `${i}=${control.value}`)).parameters;
  shown.forEach((control, i) => assert.equal(control.display, native[i].display, control.name));
  const asTheToolTakesThem = nativeInfo(...typed.map(([i, text]) => `${i}=${text}${i === 4 ? 'ms' : ''}`)).parameters;
  for (const [index] of typed) {
    assert.equal(Math.fround(Number(shown[index].value)), Math.fround(asTheToolTakesThem[index].value), shown[index].name);
  }
  // Each control was moved or typed into above, so a control added later fails here until it is.
  shown.forEach((control, i) => assert.notEqual(control.value, before[i].value, control.name));
  // The address holds the settings: a fresh page from it shows the same.
  const again = await openPage(new URL(page.url()).hash);
  assert.deepEqual(await shownTexts(again.page), shown);
  await again.context.close();
  // Settings the effect does not have are named and left out.
  const odd = await openPage('#cutoff=7&nosuch=1&resonance=0.25');
  assert.match(await odd.page.textContent('#errors'), /left out: cutoff=7, nosuch=1\./);
  const [cutoff, resonance] = await shownTexts(odd.page);
  assert.equal(Math.fround(Number(cutoff.value)), Math.fround(nativeInfo().parameters[0].value));
  assert.equal(resonance.value, '0.25');
  await odd.context.close();
  // Reset gives the program its own values back.
  await page.click('#reset-button');
  const fresh = nativeInfo().parameters;
  (await shownTexts(page)).forEach((control, i) => assert.equal(control.display, fresh[i].display, control.name));
  await context.close();
  assert.deepEqual(problems, []);
});

test('the address and the page agree: typed, pasted, Back; arrow keys step a slider', async () => {
  const { context, page, problems } = await openPage('#cutoff=0.5');
  const value = (i) => page.$eval(`#param-${i}`, (slider) => slider.dataset.value);
  await page.focus('#param-0');
  await page.keyboard.press('ArrowRight');
  assert.equal(await value(0), '0.51');
  await page.keyboard.press('Shift+ArrowRight');
  assert.equal(await value(0), '0.511');
  await page.evaluate(() => { location.hash = '#cutoff=0.25&resonance=0.125'; });
  await page.waitForFunction(() => document.querySelector('#param-0').dataset.value === '0.25');
  assert.equal(await value(1), '0.125');
  assert.match(page.url(), /cutoff=0\.25&/);
  await page.goBack();
  await page.waitForFunction(() => document.querySelector('#param-0').dataset.value === '0.511');
  assert.match(page.url(), /cutoff=0\.511&/);
  // Refused as --set refuses them, and many at once summarised.
  const unknown = Array.from({ length: 3000 }, (_, i) => `nosuch${i}=1`).join('&');
  await page.evaluate((hash) => { location.hash = hash; }, `#cutoff=1..2&${unknown}`);
  await page.waitForSelector('#errors p');
  const error = await page.textContent('#errors p');
  assert.match(error, /left out: cutoff=1\.\.2, nosuch0=1, nosuch1=1, nosuch2=1, nosuch3=1 and 2996 more\./);
  assert.equal(await value(0), '0.511');
  await context.close();
  assert.deepEqual(problems, []);
});

test('the response picture is measured through the effect and follows the controls', async () => {
  const { context, page, problems } = await openPage('#cutoff=0.2&sense=0.5');
  const edges = async (hash) => {
    if (hash) {
      await page.evaluate((h) => { document.querySelector('#response-canvas').dataset.edges = ''; location.hash = h; }, hash);
    }
    await page.waitForFunction(() => document.querySelector('#response-canvas').dataset.edges);
    return (await page.$eval('#response-canvas', (c) => c.dataset.edges)).split(' ').map(Number);
  };
  // Sense 0 %: loud or quiet, one cutoff; a higher cutoff passes more; with sense, loud input
  // opens the filter and negative sense closes it.
  const [rest, loud] = await edges();
  assert.ok(Math.abs(loud - rest) < 0.1 * rest, `${rest} ${loud}`);
  const [higher] = await edges('#cutoff=0.6&sense=0.5');
  assert.ok(higher > 1.5 * rest, `${rest} ${higher}`);
  const [restAgain, opened] = await edges('#cutoff=0.2&sense=1');
  assert.equal(restAgain, rest);
  assert.ok(opened > 2 * rest, `${rest} ${opened}`);
  const [, closed] = await edges('#cutoff=0.2&sense=0');
  assert.ok(closed < 0.7 * rest, `${rest} ${closed}`);
  await context.close();
  assert.deepEqual(problems, []);
});

test('a refused value is shown once, and goes when a value is taken', async () => {
  const { context, page, problems } = await openPage();
  await page.fill('#param-0-typed', 'abc');
  await page.press('#param-0-typed', 'Enter');
  await page.press('#param-0-typed', 'Tab');
  assert.equal(await page.locator('#errors p').count(), 1);
  assert.match(await page.textContent('#errors p'), /Cutoff: "abc" is not a number/);
  await page.fill('#param-0-typed', '1kHz');
  await page.press('#param-0-typed', 'Enter');
  assert.equal(await page.locator('#errors p').count(), 0);
  await context.close();
  assert.deepEqual(problems, []);
});

test('a WAV rendered offline and downloaded equals envfilter render --block 128, stereo and mono', async () => {
  const sets = ['cutoff=0.3', 'resonance=0.85', 'raise-time=0.1'];
  const { context, page, problems } = await openPage(`#${sets.join('&')}`);
  for (const name of ['in', 'mono']) {
    await page.setInputFiles('#file-input', join(work, `${name}.wav`));
    await page.waitForSelector('#render-button:not([disabled])');
    if (name === 'in') {
      // Played live first, with the bypass on and off, and stopped. The cutoff trace draws what
      // the node reads out of the module (readouts() watched here), and nothing while bypassed.
      await page.evaluate(async () => {
        const { EnvelopeFilterNode } = await import('./worklet/envelope-filter-node.mjs');
        const readouts = EnvelopeFilterNode.prototype.readouts;
        globalThis.readCutoffs = [];
        EnvelopeFilterNode.prototype.readouts = function () {
          return readouts.call(this).then((r) => { globalThis.readCutoffs.push(r.cutoff); return r; });
        };
      });
      await page.click('#play-button');
      await page.waitForSelector('#play-button[aria-pressed="true"]');
      await page.waitForFunction(() => Number(document.querySelector('#cutoff-canvas').dataset.cutoff) > 30);
      const [cutoff, read] = await page.$eval('#cutoff-canvas', (c) => [Number(c.dataset.cutoff), globalThis.readCutoffs]);
      assert.ok(read.includes(cutoff), `the trace drew ${cutoff} Hz, which the module did not read out`);
      await page.check('#bypass');
      await page.waitForFunction(() => document.querySelector('#cutoff-canvas').dataset.cutoff === '');
      await page.waitForTimeout(200);
      await page.uncheck('#bypass');
      await page.waitForTimeout(300);
      await page.click('#play-button');
      await page.waitForSelector('#play-button[aria-pressed="false"]');
    }
    await page.click('#render-button');
    await page.waitForSelector('#download:not([hidden])', { timeout: 60000 });
    const [download] = await Promise.all([page.waitForEvent('download'), page.click('#download')]);
    assert.equal(download.suggestedFilename(), `${name}-filtered.wav`);
    const fromPage = join(work, `${name}-page.wav`);
    await download.saveAs(fromPage);
    execFileSync(tool, ['render', '-q', '--block', '128', '--format', 'float',
      ...sets.flatMap((s) => ['--set', s]), join(work, `${name}.wav`), join(work, `${name}-native.wav`)]);
    assert.equal(await page.isVisible('#picture'), true);
    if (name === 'in') await page.screenshot({ path: join(shots, 'web-page-rendered.png'), fullPage: true });
    assert.equal(differingSamples(wavChannels(fromPage), wavChannels(join(work, `${name}-native.wav`))), 0, name);
  }
  await context.close();
  assert.deepEqual(problems, []);
});

// Integer files as the tool reads them (libsndfile: an integer over 2^(bits-1)), through the
// page's own WAV and AIFF reader and libFLAC; the float WAV written as the tool writes it (its
// chunks byte for byte, but for the PEAK chunk's time stamp).
test('integer WAV, AIFF and FLAC files render as envfilter renders them, into the file it writes', async () => {
  const files = [
    ['u8.wav', ['-b', '8', '-e', 'unsigned-integer']], ['s16.wav', ['-b', '16']], ['s24.wav', ['-b', '24']],
    ['s32.wav', ['-b', '32', '-e', 'signed-integer']], ['s8.aiff', ['-b', '8', '-e', 'signed-integer']],
    ['s16.aiff', ['-b', '16']], ['s24.aif', ['-b', '24']], ['s16.flac', ['-b', '16']],
    ['mono16.aiff', ['-b', '16', '-c', '1']],
  ];
  const sets = ['cutoff=0.2', 'resonance=0.8'];
  const { context, page, problems } = await openPage(`#${sets.join('&')}`);
  for (const [name, format] of files) {
    const input = join(work, name);
    execFileSync('sox', ['-V1', '-D', join(work, 'in.wav'), ...format, '--comment', '', input]);
    await page.setInputFiles('#file-input', input);
    await page.waitForFunction((n) => document.querySelector('#source-status').textContent.startsWith(n), name);
    await page.click('#render-button');
    await page.waitForSelector('#download:not([hidden])', { timeout: 60000 });
    const [download] = await Promise.all([page.waitForEvent('download'), page.click('#download')]);
    const fromPage = join(work, `${name}-page.wav`), native = join(work, `${name}-native.wav`);
    await download.saveAs(fromPage);
    execFileSync(tool, ['render', '-q', '--block', '128', '--format', 'float', ...sets.flatMap((s) => ['--set', s]), input, native]);
    assert.equal(differingSamples(wavChannels(fromPage), wavChannels(native)), 0, name);
    const [ours, theirs] = [readFileSync(fromPage), readFileSync(native)];
    assert.equal(ours.length, theirs.length, name);
    const stamp = theirs.indexOf('PEAK') + 12;
    theirs.copy(ours, stamp, stamp, stamp + 4);
    assert.ok(ours.equals(theirs), `${name}: the file differs from the tool's`);
  }
  await context.close();
  assert.deepEqual(problems, []);
});

test('the demo phrase is the one envfilter demo plays, and renders as the tool renders it', async () => {
  const { context, page, problems } = await openPage();
  await page.click('#demo-button');
  await page.waitForSelector('#render-button:not([disabled])');
  await page.click('#render-button');
  await page.waitForSelector('#download:not([hidden])', { timeout: 60000 });
  const [download] = await Promise.all([page.waitForEvent('download'), page.click('#download')]);
  assert.equal(download.suggestedFilename(), 'demo-filtered.wav');
  await download.saveAs(join(work, 'demo-page.wav'));
  execFileSync(tool, ['demo', join(work, 'demo')], { stdio: 'ignore' });
  execFileSync(tool, ['render', '-q', '--block', '128', '--format', 'float',
    join(work, 'demo', 'demo-dry.wav'), join(work, 'demo-native.wav')]);
  assert.equal(differingSamples(wavChannels(join(work, 'demo-page.wav')), wavChannels(join(work, 'demo-native.wav'))), 0);
  await context.close();
  assert.deepEqual(problems, []);
});

test('a live AudioContext runs the worklet, and what it processed equals the native render', async () => {
  const { context, page, problems } = await openPage();
  // The test signal (notes, ring-downs, subnormal input samples) played from a buffer at the
  // context's rate, from before the node's first quantum on.
  const signal = testSignal(44100).map((c) => Array.from(c));
  const frames = 128 * Math.ceil(signal[0].length / 128 + 40);
  const tapped = await page.evaluate(async ({ frames, signal }) => {
    const { EnvelopeFilterNode } = await import('./worklet/envelope-filter-node.mjs');
    const audio = new AudioContext();
    await EnvelopeFilterNode.register(audio);
    const buffer = new AudioBuffer({ numberOfChannels: 2, length: signal[0].length, sampleRate: audio.sampleRate });
    signal.forEach((c, i) => buffer.copyToChannel(Float32Array.from(c), i));
    const source = new AudioBufferSourceNode(audio, { buffer });
    const node = new EnvelopeFilterNode(audio, { parameters: { cutoff: 0.25, Resonance: 0.9 }, tap: frames });
    const gain = new GainNode(audio, { gain: 0 });
    source.connect(node).connect(gain).connect(audio.destination);
    source.start();
    const taken = await node.tapped;
    await audio.close();
    return { sampleRate: audio.sampleRate, input: taken.input.map((c) => Array.from(c)), output: taken.output.map((c) => Array.from(c)) };
  }, { frames, signal });
  assert.equal(tapped.input[0].length, frames);
  assert.ok(tapped.input[0].some((v) => v !== 0), 'the worklet heard the sound');
  floatWavFile(join(work, 'live-in.wav'), tapped.input, tapped.sampleRate);
  floatWavFile(join(work, 'live-out.wav'), tapped.output, tapped.sampleRate);
  execFileSync(tool, ['render', '-q', '--block', '128', '--format', 'float', '--set', 'cutoff=0.25',
    '--set', 'resonance=0.9', join(work, 'live-in.wav'), join(work, 'live-native.wav')]);
  assert.equal(differingSamples(wavChannels(join(work, 'live-out.wav')), wavChannels(join(work, 'live-native.wav'))), 0);
  await context.close();
  assert.deepEqual(problems, []);
});

test('an OfflineAudioContext renders with the settings made before it starts; a bad program is refused', async () => {
  const { context, page, problems } = await openPage();
  const signal = testSignal(44100).map((c) => Array.from(c));
  const result = await page.evaluate(async ({ signal }) => {
    const { EnvelopeFilterNode } = await import('./worklet/envelope-filter-node.mjs');
    const bits = (channel) => Array.from(new Uint32Array(channel.buffer));
    // The signal through a node made with `options`, then changed by `change` before rendering.
    async function render(options, change) {
      const audio = new OfflineAudioContext(2, signal[0].length, 44100);
      await EnvelopeFilterNode.register(audio);
      const buffer = new AudioBuffer({ numberOfChannels: 2, length: signal[0].length, sampleRate: 44100 });
      signal.forEach((c, i) => buffer.copyToChannel(Float32Array.from(c), i));
      const source = new AudioBufferSourceNode(audio, { buffer });
      const node = new EnvelopeFilterNode(audio, options);
      source.connect(node).connect(audio.destination);
      source.start();
      change(node);
      const out = await audio.startRendering();
      return [bits(out.getChannelData(0)), bits(out.getChannelData(1))];
    }
    const refusals = [];
    const audio = new OfflineAudioContext(2, 128, 44100);
    await EnvelopeFilterNode.register(audio);
    for (const options of [{ program: 7 }, { program: -1 }, { program: 1.5 }, { program: 4, parameters: { cutoff: 0.5 } },
      { parameters: { brightness: 0.5 } }]) {
      try {
        new EnvelopeFilterNode(audio, options);
        refusals.push('accepted');
      } catch (error) {
        refusals.push(`${error.name}: ${error.message}`);
      }
    }
    return {
      set: await render({ program: 1 }, (node) => {
        node.setParameter('cutoff', 0.25);
        node.setParameter('Resonance', 0.9);
      }),
      bypassed: await render({}, (node) => { node.bypass = true; }),
      input: signal.map((c) => bits(Float32Array.from(c))),
      refusals,
    };
  }, { signal });
  execFileSync(tool, ['render', '-q', '--block', '128', '--format', 'float', '--program', '1', '--set', 'cutoff=0.25',
    '--set', 'resonance=0.9', join(work, 'in.wav'), join(work, 'offline-native.wav')]);
  const toArrays = (channels) => channels.map((c) => Uint32Array.from(c));
  assert.equal(differingSamples(toArrays(result.set), wavChannels(join(work, 'offline-native.wav'))), 0);
  assert.equal(differingSamples(toArrays(result.bypassed), toArrays(result.input)), 0);
  result.refusals.slice(0, 4).forEach((refusal, i) => assert.match(refusal,
    /^RangeError: program .* does not exist: the effect has 4 \(0 to 3\)$/, `case ${i}`));
  assert.match(result.refusals[4], /^RangeError: no parameter brightness/);
  await context.close();
  assert.deepEqual(problems, []);
});

test('a preset saved by envfilter loads with the same settings; bad files show their messages', async () => {
  const preset = join(work, 'bright.fxp');
  const sets = ['cutoff=0.7', 'sense=0.2', 'decay time=0.9'];
  execFileSync(tool, ['render', '-q', ...sets.flatMap((s) => ['--set', s]), '--save-preset', preset,
    join(work, 'in.wav'), join(work, 'preset-out.wav')]);
  const { context, page, problems } = await openPage();
  await page.setInputFiles('#preset-input', preset);
  await page.waitForFunction(() => document.querySelector('#param-0').dataset.value === '0.7');
  const native = nativeInfo(...sets).parameters;
  (await shownTexts(page)).forEach((control, i) => {
    assert.equal(Math.fround(Number(control.value)), Math.fround(native[i].value), control.name);
    assert.equal(control.display, native[i].display, control.name);
  });

  // Saved from the page, the program and the bank read back in the tool with the same values.
  await page.selectOption('#program-select', '0');
  await page.fill('#param-1-typed', '20');
  await page.press('#param-1-typed', 'Enter');
  for (const [button, option, name] of [['#save-fxp', '--preset', 'saved.fxp'], ['#save-fxb', '--bank', 'saved.fxb']]) {
    const [file] = await Promise.all([page.waitForEvent('download'), page.click(button)]);
    await file.saveAs(join(work, name));
    const back = JSON.parse(execFileSync(tool, ['info', '--json', option, join(work, name)], { encoding: 'utf8' })).parameters;
    (await shownTexts(page)).forEach((control, i) => {
      assert.equal(Math.fround(back[i].value), Math.fround(Number(control.value)), `${name}: ${control.name}`);
    });
  }

  const truncated = join(work, 'short.fxp');
  writeFileSync(truncated, readFileSync(preset).subarray(0, 40));
  await page.setInputFiles('#preset-input', truncated);
  await page.waitForSelector('#errors p');
  assert.match(await page.textContent('#errors'), /short\.fxp/);
  assert.equal((await shownTexts(page))[1].value, '0.2', 'a refused preset changes nothing');

  // Too large for any bank: the tool's words, before the file is read.
  const large = join(work, 'large.fxp');
  writeFileSync(large, Buffer.alloc((16 << 20) + 1));
  const refusal = spawnSync(tool, ['info', '--preset', 'large.fxp'], { cwd: work, encoding: 'utf8' });
  await page.setInputFiles('#preset-input', large);
  await page.waitForFunction(() => /large\.fxp/.test(document.querySelector('#errors').textContent));
  assert.ok(refusal.stderr.includes(await page.textContent('#errors p')), refusal.stderr);

  await page.click('#errors button');
  const empty = join(work, 'empty.wav');
  floatWavFile(empty, [new Float32Array(0), new Float32Array(0)], 44100);
  await page.setInputFiles('#file-input', empty);
  await page.waitForSelector('#errors p');
  assert.equal(await page.textContent('#errors p'), 'empty.wav holds no sound.');
  const notAudio = join(work, 'notes.wav');
  writeFileSync(notAudio, 'These are words, not sound.\n');
  await page.setInputFiles('#file-input', notAudio);
  await page.waitForSelector('#errors p');
  assert.match(await page.textContent('#errors'), /notes\.wav.*(cannot|could not)/i);
  await context.close();
  assert.deepEqual(problems, []);
});

test('live input plays through the effect; a refused microphone says so', async () => {
  const granted = await openPage('', undefined, { permissions: ['microphone'] });
  await granted.page.click('#live-button');
  await granted.page.waitForSelector('#live-button[aria-pressed="true"]');
  await granted.page.waitForTimeout(300);
  await granted.page.click('#live-button');
  await granted.page.waitForSelector('#live-button[aria-pressed="false"]');
  assert.equal(await granted.page.textContent('#errors'), '');
  await granted.context.close();
  assert.deepEqual(granted.problems, []);

  const refused = await openPage('', undefined, {
    before: () => {
      navigator.mediaDevices.getUserMedia = () => Promise.reject(new DOMException('Permission denied', 'NotAllowedError'));
    },
  });
  await refused.page.click('#live-button');
  await refused.page.waitForSelector('#errors p');
  assert.match(await refused.page.textContent('#errors'), /microphone was refused/);
  await refused.context.close();
  assert.deepEqual(refused.problems, []);
});

test('a browser without AudioWorklet or WebAssembly is told so in words', async () => {
  const noWorklet = await openPage('', undefined, { before: () => { delete window.AudioWorkletNode; } });
  assert.match(await noWorklet.page.textContent('#errors'), /no AudioWorklet/);
  await noWorklet.page.click('#demo-button');
  await noWorklet.page.click('#render-button');
  await noWorklet.page.waitForSelector('#download:not([hidden])', { timeout: 60000 });
  await noWorklet.context.close();
  assert.deepEqual(noWorklet.problems, []);

  const noWasm = await openPage('', undefined, { before: () => { delete window.WebAssembly; } });
  assert.match(await noWasm.page.textContent('#errors'), /cannot run WebAssembly/);
  await noWasm.context.close();
  assert.deepEqual(noWasm.problems, []);
});

test('the page at phone width, with a long file name', async () => {
  const { context, page, problems } = await openPage('', { width: 320, height: 700 });
  const long = join(work, `${'a-very-long-name-without-spaces'.repeat(6)}.wav`);
  writeFileSync(long, readFileSync(join(work, 'in.wav')));
  await page.setInputFiles('#file-input', long);
  await page.waitForSelector('#render-button:not([disabled])');
  await page.click('#render-button');
  await page.waitForSelector('#picture-download:not([hidden])', { timeout: 60000 });
  const width = await page.evaluate(() => document.documentElement.scrollWidth);
  assert.ok(width <= 320, `the page is ${width} px wide at a 320 px viewport`);
  await page.screenshot({ path: join(shots, 'web-page-phone.png'), fullPage: true });
  await context.close();
  assert.deepEqual(problems, []);
});

// A web developer's project using the package as its read-me shows: an offline render through the
// node, with settings given when it is made and one set after.
const kProjectScript = `
import { EnvelopeFilterNode } from 'envelopefilter-web';

window.render = async (left, right, sampleRate) => {
  const context = new OfflineAudioContext(2, left.length, sampleRate);
  await EnvelopeFilterNode.register(context);
  const buffer = new AudioBuffer({ numberOfChannels: 2, length: left.length, sampleRate });
  buffer.copyToChannel(Float32Array.from(left), 0);
  buffer.copyToChannel(Float32Array.from(right), 1);
  const source = new AudioBufferSourceNode(context, { buffer });
  const filter = new EnvelopeFilterNode(context, { program: 2, parameters: { cutoff: 0.2 } });
  source.connect(filter).connect(context.destination);
  filter.setParameter('resonance', 0.9);
  source.start();
  const out = await context.startRendering();
  return [0, 1].map((c) => Array.from(new Uint32Array(out.getChannelData(c).buffer)));
};
`;

const freePort = () => new Promise((done) => {
  const probe = createServer().listen(0, '127.0.0.1', () => {
    const { port } = probe.address();
    probe.close(() => done(port));
  });
});

// `promise`, or a failure naming `what` after `seconds`.
function within(seconds, promise, what) {
  let timer;
  const late = new Promise((_, fail) => {
    timer = setTimeout(() => fail(new Error(`${what}: no answer in ${seconds} s`)), seconds * 1000);
  });
  return Promise.race([promise, late]).finally(() => clearTimeout(timer));
}

// Vite's dev server for `root` on a free loopback port: { url, child } once it answers (asked,
// not read from its banner, which Vite leaves out where CI is set). The server is stopped by its
// process id when the test process ends, whatever ended it.
async function viteDev(root) {
  const port = await freePort();
  const url = `http://127.0.0.1:${port}/`;
  const child = spawn(process.execPath, [vite, '--host', '127.0.0.1', '--port', String(port), '--strictPort'],
    { cwd: root, stdio: ['ignore', 'pipe', 'pipe'] });
  const stop = () => { try { process.kill(child.pid); } catch { /* gone already */ } };
  process.on('exit', stop);
  let log = '';
  child.stdout.on('data', (data) => { log += data; });
  child.stderr.on('data', (data) => { log += data; });
  let exited = null;
  child.on('exit', (code) => { exited = code; });
  await within(60, (async () => {
    for (;;) {
      if (exited !== null) throw new Error(`vite exited (${exited}): ${log}`);
      try {
        await fetch(url);
        return;
      } catch {
        await new Promise((wait) => setTimeout(wait, 100));
      }
    }
  })(), 'vite dev').catch((error) => { stop(); throw new Error(`${error.message}; vite said: ${log}`); });
  // Its pipes no longer hold the test process open.
  child.stdout.unref?.();
  child.stderr.unref?.();
  child.unref();
  return { url, child };
}

test('the npm package in a project: with no bundler, with Vite dev and with a Vite build', async () => {
  assert.ok(packageTarball, 'ENVFILTER_PACKAGE names the packed package');
  const project = join(work, 'project');
  mkdirSync(project);
  writeFileSync(join(project, 'package.json'), JSON.stringify({ name: 'project', private: true, type: 'module' }));
  execFileSync('npm', ['install', '--offline', '--no-audit', '--no-fund', '--loglevel=error', resolve(packageTarball)],
    { cwd: project, timeout: 120000 });
  writeFileSync(join(project, 'main.js'), kProjectScript);
  writeFileSync(join(project, 'index.html'), '<!doctype html><script type="module" src="/main.js"></script>\n');
  // Without a bundler the page maps the package's name to its entry.
  writeFileSync(join(project, 'plain.html'), '<!doctype html><script type="importmap">' +
    '{"imports": {"envelopefilter-web": "./node_modules/envelopefilter-web/worklet/envelope-filter-node.mjs"}}' +
    '</script><script type="module" src="./main.js"></script>\n');
  // Vite 8 needs Node 20.19 or later (Debian 12's own Node is 18): where it does not start, the
  // package is checked without a bundler alone, and the test says so.
  const viteRuns = spawnSync(process.execPath, [vite, '--version']).status === 0;
  if (viteRuns) execFileSync(process.execPath, [vite, 'build', '--logLevel', 'warn'], { cwd: project, timeout: 120000 });
  else console.log(`# vite does not run on Node ${process.versions.node}: the package is checked without a bundler only`);

  const signal = testSignal(44100).map((c) => Array.from(c));
  execFileSync(tool, ['render', '-q', '--block', '128', '--format', 'float', '--program', '2', '--set', 'cutoff=0.2',
    '--set', 'resonance=0.9', join(work, 'in.wav'), join(work, 'project-native.wav')]);
  const native = wavChannels(join(work, 'project-native.wav'));
  const setups = [
    ['no bundler', async () => { const s = await serveStatic(project); return { url: `${s.url}plain.html`, stop: () => s.server.close() }; }],
    ['vite dev', async () => { const v = await viteDev(project); return { url: v.url, stop: () => v.child.kill() }; }],
    ['vite build', async () => { const s = await serveStatic(join(project, 'dist')); return { url: s.url, stop: () => s.server.close() }; }],
  ];
  for (const [name, serve] of setups) {
    if (name !== 'no bundler' && !viteRuns) continue;
    const { url: address, stop } = await serve();
    const context = await browser.newContext();
    try {
      const page = await context.newPage();
      const problems = [];
      page.on('pageerror', (error) => problems.push(String(error)));
      await page.goto(address);
      await page.waitForFunction(() => typeof window.render === 'function', null, { timeout: 30000 });
      const out = await within(60, page.evaluate(({ signal }) => window.render(signal[0], signal[1], 44100), { signal }),
        `${name}: the render`).catch((error) => { throw new Error(`${name}: ${error.message}`); });
      assert.equal(differingSamples(out.map((c) => Uint32Array.from(c)), native), 0, name);
      assert.deepEqual(problems, [], name);
    } finally {
      await context.close();
      stop();
    }
  }
});
