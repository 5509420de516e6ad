// The page's own readers of outside input, in Node: the sample rate from a sound file's header
// and the settings in the address. Known inputs give what they hold; a bounded random run of
// mutated and cut headers and of garbage addresses (a fuzzer for each, with a fixed seed, so a
// failure repeats) never throws and never gives a value out of its range.
import { test } from 'node:test';
import assert from 'node:assert/strict';
import { headerSampleRate } from '../../web/page/sample-rate.mjs';
import { parseSettingsHash, settingsHash, shortestFloatText } from '../../web/page/settings-address.mjs';
import { floatWav } from '../../web/page/wav.mjs';

// A small, seeded generator (xorshift32).
function random(seed) {
  let x = seed >>> 0 || 1;
  return () => {
    x ^= x << 13; x >>>= 0;
    x ^= x >>> 17;
    x ^= x << 5; x >>>= 0;
    return x / 2 ** 32;
  };
}

function flacHeader(rate) {
  const bytes = new Uint8Array(42);
  bytes.set([0x66, 0x4c, 0x61, 0x43, 0x80, 0, 0, 34], 0);  // 'fLaC', last STREAMINFO, 34 bytes
  bytes[18] = (rate >> 12) & 0xff;
  bytes[19] = (rate >> 4) & 0xff;
  bytes[20] = ((rate & 0xf) << 4) | 0x02;
  return bytes;
}

function oggVorbisHeader(rate) {
  const bytes = new Uint8Array(28 + 30);
  bytes.set([0x4f, 0x67, 0x67, 0x53], 0);  // 'OggS'
  bytes[26] = 1;                            // one segment
  bytes[27] = 30;
  const packet = 28;
  bytes[packet] = 1;
  bytes.set([...'vorbis'].map((c) => c.charCodeAt(0)), packet + 1);
  new DataView(bytes.buffer).setUint32(packet + 12, rate, true);
  return bytes;
}

function mp3Header() {
  // An ID3v2 tag of 5 bytes, then an MPEG-1 layer III frame header at 44.1 kHz.
  return Uint8Array.from([0x49, 0x44, 0x33, 4, 0, 0, 0, 0, 0, 5, 1, 2, 3, 4, 5, 0xff, 0xfb, 0x90, 0x64]);
}

const headers = [
  ['MP3', mp3Header(), 44100],
  ['WAV', new Uint8Array(floatWav([new Float32Array(4), new Float32Array(4)], 48000)), 48000],
  ['FLAC', flacHeader(96000), 96000],
  ['Ogg Vorbis', oggVorbisHeader(22050), 22050],
];

test('a sound file header gives its sample rate', () => {
  for (const [kind, bytes, rate] of headers) assert.equal(headerSampleRate(bytes.buffer), rate, kind);
  assert.equal(headerSampleRate(new TextEncoder().encode('These are words, not sound.').buffer), null);
  assert.equal(headerSampleRate(new ArrayBuffer(0)), null);
});

test('cut and mutated headers give null or a plausible rate, and never throw', () => {
  const next = random(18);
  for (let round = 0; round < 20000; round++) {
    const [, original] = headers[round % headers.length];
    const bytes = original.slice(0, Math.floor(next() * (original.length + 1)));
    for (let flips = Math.floor(next() * 6); flips > 0 && bytes.length > 0; flips--) {
      bytes[Math.floor(next() * bytes.length)] = Math.floor(next() * 256);
    }
    const rate = headerSampleRate(bytes.buffer);
    assert.ok(rate === null || (Number.isInteger(rate) && rate >= 3000 && rate <= 768000), `${rate}`);
  }
});

// A stand-in for the page's effect: the names and programs the address speaks of.
const effect = {
  count: 3, programCount: 4, program: 1,
  names: ['Cutoff', 'Raise time', 'Decay time'], values: [0.4, Math.fround(0.1), 1],
  name(i) { return this.names[i]; },
  value(i) { return this.values[i]; },
};

test('the address holds the settings and gives them back', () => {
  const hash = settingsHash(effect);
  assert.equal(hash, 'program=1&cutoff=0.4&raise-time=0.1&decay-time=1');
  const back = parseSettingsHash(`#${hash}`, effect);
  assert.equal(back.program, 1);
  assert.deepEqual([...back.values], [[0, Math.fround(0.4)], [1, Math.fround(0.1)], [2, 1]]);
  assert.deepEqual(back.problems, []);
  const refused = parseSettingsHash('#program=9&RAISE_TIME=2&nothing=0.5&cutoff=&decay%20time=0.25&%E0%A4=1', effect);
  assert.equal(refused.program, null);
  assert.deepEqual([...refused.values], [[2, 0.25]]);
  assert.equal(refused.problems.length, 5);
  for (const value of [0.4, Math.fround(1 / 3), 2 ** -149, Math.fround(0.999999)]) {
    assert.equal(Math.fround(Number(shortestFloatText(Math.fround(value)))), Math.fround(value));
  }
});

test('garbage addresses never throw and give only values from 0 to 1', () => {
  const next = random(7);
  const alphabet = 'program=&%#cutoffraise-time 0123456789.eE+-_%E0%A4%ZZ';
  for (let round = 0; round < 20000; round++) {
    let text = '';
    for (let n = Math.floor(next() * 40); n > 0; n--) text += alphabet[Math.floor(next() * alphabet.length)];
    const result = parseSettingsHash(text, effect);
    for (const [index, value] of result.values) {
      assert.ok(index >= 0 && index < effect.count && value >= 0 && value <= 1, text);
    }
    assert.ok(result.program === null || (result.program >= 0 && result.program < 4), text);
  }
});
