// Decodes a FLAC file off the page's thread with libFLAC (the @wasm-audio-decoders/flac build),
// into the floats envfilter reads through libsndfile: each integer sample divided by 2^(bits-1).
// The decoder gives integer / (2^(bits-1) - 1) as a float, which is near enough to the integer
// (within a quarter of a step up to 24 bits) to give it back exactly.
//
// Takes { bytes } (the file's, transferred); posts { channels, sampleRate } (transferred) or
// { failed: true, bitDepth }.
import { FLACDecoder } from './vendor/flac-decoder.mjs';

self.onmessage = async ({ data }) => {
  const decoder = new FLACDecoder();
  try {
    await decoder.ready;
    const { channelData, samplesDecoded, sampleRate, bitDepth } = await decoder.decodeFile(data.bytes);
    if (!(bitDepth >= 4 && bitDepth <= 24)) {
      self.postMessage({ failed: true, bitDepth });
      return;
    }
    const near = 2 ** (bitDepth - 1) - 1, step = 2 ** -(bitDepth - 1);
    const channels = channelData.map((decoded) => {
      const samples = decoded.subarray(0, samplesDecoded);
      for (let i = 0; i < samples.length; i++) samples[i] = Math.round(samples[i] * near) * step;
      return samples;
    });
    self.postMessage({ channels, sampleRate }, channels.map((c) => c.buffer));
  } catch {
    self.postMessage({ failed: true });
  } finally {
    decoder.free();
  }
};
