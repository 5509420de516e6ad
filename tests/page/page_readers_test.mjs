// The page's own readers of outside input, in Node: the sample rate from a sound file's header,
// WAV and AIFF files' formats and samples, and the settings in the address. Known inputs give what they hold; a bounded random run of
// mutated and cut headers and of garbage addresses (a fuzzer for each, with a fixed seed, so a
// failure repeats) never throws and never gives a value out of its range.
import { test } from 'node:test';
import assert from 'node:assert/strict';
import { headerSampleRate } from '../../web/page/sample-rate.mjs';
import { parseSettingsHash, settingsHash, shortestFloatText } from '../../web/page/settings-address.mjs';
import { floatWav } from '../../web/page/wav.mjs';
import { decodeFrames, pcmFormatOf } from '../../web/page/pcm-file.mjs';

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

// A WAV or AIFF file of the integers `ints` (interleaved), written as the format says.
function pcmFile({ aiff = false, compression = null, extensible = false, rf64 = false, bits, channels, rate, ints }) {
  const little = !aiff || compression === 'sowt';
  const bytesPerSample = bits / 8;
  const data = Buffer.alloc(ints.length * bytesPerSample);
  ints.forEach((v, i) => {
    const at = i * bytesPerSample;
    if (bits === 8) data.writeUInt8(aiff ? v & 0xff : v + 128, at);
    else if (little) data.writeIntLE(v, at, bytesPerSample);
    else data.writeIntBE(v, at, bytesPerSample);
  });
  const chunk = (id, body, le = !aiff) => {
    const head = Buffer.alloc(8);
    head.write(id, 0, 'latin1');
    if (le) head.writeUInt32LE(body.length, 4); else head.writeUInt32BE(body.length, 4);
    return Buffer.concat([head, body, Buffer.alloc(body.length & 1)]);
  };
  if (aiff) {
    const comm = Buffer.alloc(compression ? 22 : 18);
    comm.writeUInt16BE(channels, 0);
    comm.writeUInt32BE(ints.length / channels, 2);
    comm.writeUInt16BE(bits, 6);
    const exponent = Math.floor(Math.log2(rate));
    comm.writeUInt16BE(16383 + exponent, 8);
    comm.writeUInt32BE(Math.round(rate * 2 ** (31 - exponent)), 10);
    if (compression) comm.write(compression, 18, 'latin1');
    const ssnd = Buffer.concat([Buffer.alloc(8), data]);
    const body = Buffer.concat([Buffer.from(compression ? 'AIFC' : 'AIFF'), chunk('COMM', comm), chunk('SSND', ssnd)]);
    return new Uint8Array(chunk('FORM', body, false));
  }
  const fmt = Buffer.alloc(extensible ? 40 : 16);
  fmt.writeUInt16LE(extensible ? 0xfffe : 1, 0);
  fmt.writeUInt16LE(channels, 2);
  fmt.writeUInt32LE(rate, 4);
  fmt.writeUInt32LE(rate * channels * bytesPerSample, 8);
  fmt.writeUInt16LE(channels * bytesPerSample, 12);
  fmt.writeUInt16LE(bits, 14);
  if (extensible) {
    fmt.writeUInt16LE(22, 16);
    fmt.writeUInt16LE(bits, 18);
    fmt.writeUInt16LE(1, 24);  // the PCM GUID's first bytes
  }
  const ds64 = Buffer.alloc(28);
  ds64.writeUInt32LE(data.length, 8);
  const dataChunk = chunk('data', data);
  if (rf64) dataChunk.writeUInt32LE(0xffffffff, 4);
  const body = Buffer.concat([Buffer.from('WAVE'), ...(rf64 ? [chunk('ds64', ds64)] : []), chunk('fmt ', fmt), dataChunk]);
  const file = chunk(rf64 ? 'RF64' : 'RIFF', body);
  return new Uint8Array(file);
}

const readerOf = (bytes) => async (at, length) => bytes.subarray(at, at + length);

const ints = (bits) => [0, 1, -1, 2 ** (bits - 1) - 1, -(2 ** (bits - 1)), 3, -77, 12];
const pcmFiles = [
  ['16-bit WAV', { bits: 16, channels: 2, rate: 44100 }],
  ['8-bit WAV', { bits: 8, channels: 1, rate: 22050 }],
  ['24-bit extensible WAV', { bits: 24, channels: 2, rate: 96000, extensible: true }],
  ['32-bit RF64', { bits: 32, channels: 2, rate: 48000, rf64: true }],
  ['16-bit AIFF', { aiff: true, bits: 16, channels: 2, rate: 44100 }],
  ['8-bit AIFF', { aiff: true, bits: 8, channels: 1, rate: 8000 }],
  ['24-bit AIFF-C', { aiff: true, compression: 'NONE', bits: 24, channels: 2, rate: 48000 }],
  ['16-bit AIFF-C sowt', { aiff: true, compression: 'sowt', bits: 16, channels: 1, rate: 32000 }],
].map(([kind, format]) => [kind, format, pcmFile({ ...format, ints: ints(format.bits) })]);

test('WAV and AIFF files give their format and each integer over 2^(bits-1)', async () => {
  for (const [kind, format, bytes] of pcmFiles) {
    const read = await pcmFormatOf(readerOf(bytes), bytes.length, kind);
    assert.equal(read.sampleRate, format.rate, kind);
    assert.equal(read.channels, format.channels, kind);
    assert.equal(read.frames, 8 / format.channels, kind);
    const channels = decodeFrames(read, bytes.subarray(read.dataOffset));
    const want = ints(format.bits).map((v) => Math.fround(v / 2 ** (format.bits - 1)));
    assert.deepEqual(channels.flatMap((c, ch) => [...c].map((v, i) => [i * format.channels + ch, v]))
      .sort((a, b) => a[0] - b[0]).map(([, v]) => v), want, kind);
    // Cut short, the samples that are there.
    const cut = await pcmFormatOf(readerOf(bytes.subarray(0, bytes.length - read.blockAlign - 1)), bytes.length - read.blockAlign - 1);
    assert.equal(cut.frames, read.frames - 2, kind);
  }
  const words = new TextEncoder().encode('These are words, not sound.');
  assert.equal(await pcmFormatOf(readerOf(words), words.length), null);
});

test('cut and mutated WAV and AIFF files are refused in words or read within their bytes', async () => {
  const next = random(29);
  for (let round = 0; round < 20000; round++) {
    const [, , original] = pcmFiles[round % pcmFiles.length];
    const bytes = original.slice(0, Math.floor(next() * (original.length + 1)));
    for (let flips = Math.floor(next() * 6); flips > 0 && bytes.length > 0; flips--) {
      bytes[Math.floor(next() * Math.min(bytes.length, 80))] = Math.floor(next() * 256);
    }
    let format;
    try {
      format = await pcmFormatOf(readerOf(bytes), bytes.length, 'x.wav');
    } catch (error) {
      assert.match(error.message, /^x\.wav: /);
      continue;
    }
    if (format === null) continue;
    assert.ok(format.channels >= 1 && format.frames >= 0, JSON.stringify(format));
    assert.ok(format.frames === 0 || format.dataOffset + format.frames * format.blockAlign <= bytes.length, JSON.stringify(format));
    const channels = decodeFrames(format, bytes.subarray(format.dataOffset, format.dataOffset + format.frames * format.blockAlign));
    for (const c of channels) for (const v of c) assert.ok(!(Math.abs(v) > 1), `${v}`);
  }
});

// A stand-in for the page's effect: the names and programs the address speaks of.
const effect = {
  count: 3, programCount: 4, program: 1,
  names: ['Cutoff', 'Raise time', 'Decay time'], values: [0.4, Math.fround(0.1), 1],
  name(i) { return this.names[i]; },
  value(i) { return this.values[i]; },
  // The page reads a value with the tool's reader in the module (the browser test holds it to the
  // tool's); here a plain number from 0 to 1.
  readStored(text) {
    const value = /^\s*[+-]?(\d+\.?\d*|\.\d+)([eE][+-]?\d+)?\s*$/.test(text) ? Number(text) : NaN;
    return value >= 0 && value <= 1 ? { value } : { error: 'not a stored value' };
  },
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
