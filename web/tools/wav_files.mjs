// WAV files for the web build's Node tools, read and written with the wavefile package. Samples
// become floats as envfilter's reader (libsndfile) makes them: integers divided by 2^(bits-1)
// (8-bit ones, which are unsigned, less 128 first), floats as they are, rounded to single
// precision.
import wavefile from 'wavefile';

const { WaveFile } = wavefile;

// {sampleRate, frames, channels: [Float32Array...]} of a mono or stereo WAV file's bytes; throws
// an Error naming `source` for anything else.
export function readWav(bytes, source) {
  let wav;
  try {
    wav = new WaveFile(bytes);
  } catch (error) {
    throw new Error(`${source}: not a WAV file this reader takes (${error.message})`);
  }
  const { numChannels, sampleRate } = wav.fmt;
  if (numChannels !== 1 && numChannels !== 2) {
    throw new Error(`${source}: ${numChannels} channels; mono and stereo files only`);
  }
  const depth = wav.bitDepth;
  const isFloat = depth === '32f' || depth === '64';
  const bits = Number.parseInt(depth, 10);
  if (!isFloat && ![8, 16, 24, 32].includes(bits)) {
    throw new Error(`${source}: ${depth}-bit samples; this reader takes 8, 16, 24 and 32-bit ` +
      'integers and 32 and 64-bit floats');
  }
  let raw = wav.getSamples(false, Float64Array);
  if (numChannels === 1) raw = [raw];
  const scale = isFloat ? 1 : 2 ** -(bits - 1);
  const offset = !isFloat && bits === 8 ? 128 : 0;
  const channels = raw.map((samples) => {
    const out = new Float32Array(samples.length);
    for (let i = 0; i < samples.length; i++) out[i] = Math.fround(samples[i] - offset) * scale;
    return out;
  });
  return { sampleRate, frames: channels[0].length, channels };
}

// The bytes of a 32-bit float WAV file holding `channels` (Float32Arrays of one length).
export function writeFloatWav(channels, sampleRate) {
  const wav = new WaveFile();
  wav.fromScratch(channels.length, sampleRate, '32f', channels.length === 1 ? channels[0] : channels);
  return wav.toBuffer();
}
