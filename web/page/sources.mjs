// The page's sources of sound: a file (WAV and AIFF read by the page itself, FLAC by libFLAC in a
// worker, both into the floats envfilter reads; lossy formats by the browser's decoder), the demo
// phrase of `envfilter demo` (its own synthesizer, compiled for the web: demo.wasm), and live
// input. Each gives, or fails with an Error whose message a person can read.
//
// A sound: { name, sampleRate, channelCount, frames } and either channels: [Float32Array] (one or
// two, decoded) or file and format (a WAV or AIFF file, read a stretch at a time when needed).
import { compileEffectModule, EffectModule } from '../host/module.mjs';
import { headerSampleRate } from './sample-rate.mjs';
import { decodeFrames, readPcmFormat } from './pcm-file.mjs';

const kFallbackRate = 44100;  // for a format whose header this page does not read (MP3, AAC)
const kStretch = 1 << 16;     // frames read at a time from a WAV or AIFF file
// Files decoded whole (not WAV or AIFF): above this the browser cannot be counted on to hold
// both the file and its samples.
const kLargestDecoded = 512 << 20;

// The file types the file input offers: each opens.
export const kFileTypes = 'audio/*,.wav,.wave,.rf64,.aif,.aiff,.aifc,.flac,.ogg,.oga,.opus,.mp3,.m4a';

function checked(name, sound) {
  if (sound.channelCount > 2) {
    throw new Error(`${name} has ${sound.channelCount} channels: the effect takes mono or stereo sound only.`);
  }
  if (sound.frames === 0) throw new Error(`${name} holds no sound.`);
  return sound;
}

function tooLarge(file) {
  return new Error(`${file.name} is too large for this browser to decode whole ` +
    `(${Math.round(file.size / 2 ** 20)} MB). A WAV or AIFF file of any length opens; ` +
    'envfilter render takes the rest.');
}

async function decodeFlac(file) {
  if (file.size > kLargestDecoded) throw tooLarge(file);
  const bytes = new Uint8Array(await file.arrayBuffer());
  const worker = new Worker(new URL('./flac-worker.mjs', import.meta.url), { type: 'module' });
  try {
    const answer = await new Promise((resolve, reject) => {
      worker.onmessage = ({ data }) => resolve(data);
      worker.onerror = () => reject(new Error('the FLAC decoder stopped'));
      worker.postMessage({ bytes }, [bytes.buffer]);
    });
    if (answer.failed) {
      throw new Error(`${file.name}: a FLAC file that cannot be decoded` +
        (answer.bitDepth ? ` (${answer.bitDepth}-bit samples)` : '') + '.');
    }
    const { channels, sampleRate } = answer;
    return { channels, sampleRate, channelCount: channels.length, frames: channels[0]?.length ?? 0 };
  } finally {
    worker.terminate();
  }
}

async function decodeInBrowser(file) {
  if (file.size > kLargestDecoded) throw tooLarge(file);
  const bytes = await file.arrayBuffer();
  const sampleRate = headerSampleRate(bytes) ?? kFallbackRate;
  let buffer;
  try {
    buffer = await new OfflineAudioContext(1, 1, sampleRate).decodeAudioData(bytes);
  } catch {
    throw new Error(`${file.name}: the browser cannot decode this file as sound. ` +
      'Open a sound file (WAV, AIFF, FLAC, Ogg or MP3).');
  }
  const channels = [];
  for (let c = 0; c < Math.min(buffer.numberOfChannels, 2); c++) channels.push(buffer.getChannelData(c));
  return { channels, sampleRate: buffer.sampleRate, channelCount: buffer.numberOfChannels, frames: buffer.length };
}

// Opens `file` (a File) at the rate its header gives, with the samples it holds.
export async function decodeFile(file) {
  const format = await readPcmFormat(file);
  if (format) {
    return checked(file.name, { name: file.name, sampleRate: format.sampleRate, channelCount: format.channels,
      frames: format.frames, file, format });
  }
  const head = new Uint8Array(await file.slice(0, 4).arrayBuffer());
  const flac = String.fromCharCode(...head) === 'fLaC';
  const decoded = flac ? await decodeFlac(file) : await decodeInBrowser(file);
  return checked(file.name, { name: file.name, ...decoded });
}

// `sound` as an AudioBuffer to play, read a stretch at a time (the page keeps answering); throws
// an Error a person can read when the browser cannot hold it.
export async function playableBuffer(sound) {
  let buffer;
  try {
    buffer = new AudioBuffer({ numberOfChannels: sound.channelCount, length: sound.frames, sampleRate: sound.sampleRate });
  } catch {
    throw new Error(`${sound.name} is too long for this browser to play (it renders, a stretch at a time).`);
  }
  if (sound.channels) {
    sound.channels.forEach((c, i) => buffer.copyToChannel(c, i));
    return buffer;
  }
  const { file, format } = sound;
  const stretch = Array.from({ length: format.channels }, () => new Float32Array(kStretch));
  for (let at = 0; at < format.frames; at += kStretch) {
    const count = Math.min(kStretch, format.frames - at);
    const start = format.dataOffset + at * format.blockAlign;
    decodeFrames(format, new Uint8Array(await file.slice(start, start + count * format.blockAlign).arrayBuffer()), stretch);
    stretch.forEach((c, i) => buffer.copyToChannel(c.subarray(0, count), i, at));
  }
  return buffer;
}

let demoModule = null;

// The plucked bass line of `envfilter demo`, at 44.1 kHz stereo.
export async function demoPhrase(sampleRate = 44100) {
  demoModule ??= compileEffectModule(new URL('../demo.wasm', import.meta.url));
  const synth = await EffectModule.instantiate(await demoModule);
  const frames = synth.exports.demo_make(sampleRate);
  const take = (pointer) => synth.f32.slice(pointer >> 2, (pointer >> 2) + frames);
  return {
    name: 'demo.wav',
    sampleRate,
    channelCount: 2,
    frames,
    channels: [take(synth.exports.demo_left()), take(synth.exports.demo_right())],
  };
}

// The microphone or line input as a MediaStream, or an Error that says why not.
export async function liveInput() {
  if (!navigator.mediaDevices?.getUserMedia) {
    throw new Error('This browser gives the page no microphone or line input ' +
      '(it allows one only on a secure address: https, or this machine).');
  }
  try {
    return await navigator.mediaDevices.getUserMedia({
      audio: { echoCancellation: false, noiseSuppression: false, autoGainControl: false },
    });
  } catch (error) {
    if (error?.name === 'NotAllowedError' || error?.name === 'SecurityError') {
      throw new Error('The microphone was refused. Allow this page to use it in the browser\'s ' +
        'site settings, then try again.');
    }
    if (error?.name === 'NotFoundError' || error?.name === 'OverconstrainedError') {
      throw new Error('No microphone or line input was found. Plug one in, then try again.');
    }
    if (error?.name === 'NotReadableError') {
      throw new Error('The microphone or line input is in use by another program, or failed to start.');
    }
    throw new Error(`The microphone or line input could not be opened (${error?.message ?? error}).`);
  }
}
