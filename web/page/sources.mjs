// The page's sources of sound: a file the browser decodes, the demo phrase of `envfilter demo`
// (its own synthesizer, compiled for the web: demo.wasm), and live input. Each gives, or fails
// with an Error whose message a person can read.
//
// A decoded sound: { name, sampleRate, channels: [Float32Array] (one or two) }.
import { compileEffectModule, EffectModule } from '../host/module.mjs';
import { headerSampleRate } from './sample-rate.mjs';

const kFallbackRate = 44100;  // for a format whose header this page does not read (MP3, AAC)

// Decodes `file` (a File) at the rate its header gives, so that the samples are the file's own.
export async function decodeFile(file) {
  const bytes = await file.arrayBuffer();
  const sampleRate = headerSampleRate(bytes) ?? kFallbackRate;
  let buffer;
  try {
    buffer = await new OfflineAudioContext(1, 1, sampleRate).decodeAudioData(bytes);
  } catch {
    throw new Error(`${file.name}: the browser cannot decode this file as sound. ` +
      'Open a sound file (WAV, FLAC, Ogg or MP3, as your browser reads them).');
  }
  if (buffer.numberOfChannels > 2) {
    throw new Error(`${file.name} has ${buffer.numberOfChannels} channels: ` +
      'the effect takes mono or stereo sound only.');
  }
  if (buffer.length === 0) throw new Error(`${file.name} holds no sound.`);
  const channels = [];
  for (let c = 0; c < buffer.numberOfChannels; c++) channels.push(buffer.getChannelData(c));
  return { name: file.name, sampleRate: buffer.sampleRate, channels };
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
