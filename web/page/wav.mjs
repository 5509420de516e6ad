// A 32-bit float WAV file (WAVE_FORMAT_IEEE_FLOAT, little-endian, interleaved) from channels of
// samples, as a Blob-ready ArrayBuffer.
export function floatWav(channels, sampleRate) {
  const count = channels.length;
  const frames = count > 0 ? channels[0].length : 0;
  const dataBytes = frames * count * 4;
  if (36 + dataBytes > 0xffffffff) throw new Error('the sound is too long for a WAV file (4 GiB at most)');
  const bytes = new ArrayBuffer(44 + dataBytes);
  const view = new DataView(bytes);
  const tag = (at, four) => { for (let i = 0; i < 4; i++) view.setUint8(at + i, four.charCodeAt(i)); };
  tag(0, 'RIFF');
  view.setUint32(4, 36 + dataBytes, true);
  tag(8, 'WAVE');
  tag(12, 'fmt ');
  view.setUint32(16, 16, true);
  view.setUint16(20, 3, true);  // IEEE float
  view.setUint16(22, count, true);
  view.setUint32(24, sampleRate, true);
  view.setUint32(28, sampleRate * count * 4, true);
  view.setUint16(32, count * 4, true);
  view.setUint16(34, 32, true);
  tag(36, 'data');
  view.setUint32(40, dataBytes, true);
  const samples = new Float32Array(bytes, 44);
  for (let c = 0; c < count; c++) {
    const channel = channels[c];
    for (let i = 0; i < frames; i++) samples[i * count + c] = channel[i];
  }
  return bytes;
}
