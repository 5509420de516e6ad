// 32-bit float WAV files as envfilter writes them through libsndfile: a format chunk
// (WAVE_FORMAT_IEEE_FLOAT in 16 bytes, or, for an input that was WAVE_FORMAT_EXTENSIBLE, that
// form with its float GUID and the channel mask libsndfile gives), a fact chunk with the frame
// count, a PEAK chunk (each channel's largest magnitude and the first frame it is at), then the
// samples, little-endian, interleaved.

const kFloatGuid = [3, 0, 0, 0, 0, 0, 0x10, 0, 0x80, 0, 0, 0xaa, 0, 0x38, 0x9b, 0x71];
const kChannelMask = [0, 0x4, 0x3];  // front centre; front left and right

// Each channel's largest magnitude and its first frame, kept as samples go by.
export class Peaks {
  constructor(channels) {
    this.values = new Float32Array(channels);
    this.frames = new Float64Array(channels);
  }

  take(channels, count, firstFrame) {
    channels.forEach((samples, c) => {
      let peak = this.values[c], at = this.frames[c];
      for (let i = 0; i < count; i++) {
        const magnitude = Math.abs(samples[i]);
        if (magnitude > peak) { peak = magnitude; at = firstFrame + i; }
      }
      this.values[c] = peak;
      this.frames[c] = at;
    });
  }
}

// The file's bytes before its samples, for `frames` frames of `peaks.values.length` channels.
export function floatWavHeader(sampleRate, frames, peaks, { extensible = false, time = Math.floor(Date.now() / 1000) } = {}) {
  const count = peaks.values.length;
  const fmt = extensible ? 40 : 16;
  const dataBytes = frames * count * 4, header = 12 + (8 + fmt) + (8 + 4) + (8 + 8 + 8 * count) + 8;
  if (header - 8 + dataBytes > 0xffffffff) throw new Error('the sound is too long for a WAV file (4 GiB at most)');
  const bytes = new ArrayBuffer(header);
  const view = new DataView(bytes);
  const tag = (at, four) => { for (let i = 0; i < 4; i++) view.setUint8(at + i, four.charCodeAt(i)); };
  tag(0, 'RIFF');
  view.setUint32(4, header - 8 + dataBytes, true);
  tag(8, 'WAVE');
  tag(12, 'fmt ');
  view.setUint32(16, fmt, true);
  view.setUint16(20, extensible ? 0xfffe : 3, true);  // IEEE float
  view.setUint16(22, count, true);
  view.setUint32(24, sampleRate, true);
  view.setUint32(28, sampleRate * count * 4, true);
  view.setUint16(32, count * 4, true);
  view.setUint16(34, 32, true);
  if (extensible) {
    view.setUint16(36, 22, true);
    view.setUint16(38, 32, true);
    view.setUint32(40, kChannelMask[count] ?? 0, true);
    kFloatGuid.forEach((byte, i) => view.setUint8(44 + i, byte));
  }
  const fact = 20 + fmt;
  tag(fact, 'fact');
  view.setUint32(fact + 4, 4, true);
  view.setUint32(fact + 8, frames, true);
  const peak = fact + 12;
  tag(peak, 'PEAK');
  view.setUint32(peak + 4, 8 + 8 * count, true);
  view.setUint32(peak + 8, 1, true);  // the chunk's version
  view.setUint32(peak + 12, time >>> 0, true);
  for (let c = 0; c < count; c++) {
    view.setFloat32(peak + 16 + 8 * c, peaks.values[c], true);
    view.setUint32(peak + 20 + 8 * c, peaks.frames[c], true);
  }
  tag(header - 8, 'data');
  view.setUint32(header - 4, dataBytes, true);
  return bytes;
}

// `count` frames of `channels` (one or two) interleaved, as the file holds them.
export function interleave(channels, count) {
  if (channels.length !== 2) return channels[0].slice(0, count).buffer;
  const samples = new Float32Array(count * 2);
  const [left, right] = channels;
  for (let i = 0; i < count; i++) {
    samples[2 * i] = left[i];
    samples[2 * i + 1] = right[i];
  }
  return samples.buffer;
}

// A whole file from channels of samples, as one ArrayBuffer.
export function floatWav(channels, sampleRate) {
  const frames = channels.length > 0 ? channels[0].length : 0;
  const peaks = new Peaks(channels.length);
  peaks.take(channels, frames, 0);
  const header = new Uint8Array(floatWavHeader(sampleRate, frames, peaks));
  const bytes = new Uint8Array(header.length + frames * channels.length * 4);
  bytes.set(header);
  bytes.set(new Uint8Array(interleave(channels, frames)), header.length);
  return bytes.buffer;
}
