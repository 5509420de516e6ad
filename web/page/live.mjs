// Playing through the effect live: a decoded sound or the live input, through an
// EnvelopeFilterNode, to the speakers; a bypass; and the cutoff the filter follows, drawn while it
// plays. The cutoff is measured, not computed: the output's spectrum against the input's, the
// highest frequency the filter still passes (within 9 dB of where it passes most).
import { EnvelopeFilterNode } from '../worklet/envelope-filter-node.mjs';

const kFftSize = 2048;
const kLowHz = 30, kHighHz = 20000;
const kPassDb = 9;        // the band the filter passes: within this of its best
const kQuietDb = -85;     // input bins quieter than this say nothing,
const kSpanDb = 50;       // and so do those this far below the loudest (the window's leakage)
const kHistory = 400;     // points of the trace

export const kNoWorklet = 'This browser gives the page no AudioWorklet, which playing through the effect ' +
  'needs: a current Chrome, Edge, Firefox or Safari has it, on a secure address (https, or this ' +
  'machine). Rendering and presets work without it.';

export class LivePlayer {
  constructor(canvas, { onEnded }) {
    this.canvas = canvas;
    this.onEnded = onEnded;
    this.context = null;
    this.node = null;
    this.source = null;
    this.trace = [];
    this.bypass = false;
    this.drawEmpty();
    addEventListener('resize', () => { if (!this.playing) this.drawEmpty(); });
  }

  get playing() { return this.source !== null; }

  async ensureContext() {
    if (typeof AudioWorkletNode === 'undefined' || typeof AudioContext === 'undefined') {
      throw new Error(kNoWorklet);
    }
    this.context ??= new AudioContext({ latencyHint: 'interactive' });
    await EnvelopeFilterNode.register(this.context);
    if (this.context.state === 'suspended') await this.context.resume();
    return this.context;
  }

  // Plays `sound` (decoded, or an AudioBuffer) or `stream` (a MediaStream) through a fresh
  // instance in `state`.
  async play({ sound = null, stream = null, state }) {
    this.stop();
    const context = await this.ensureContext();
    this.node = new EnvelopeFilterNode(context, { state, bypass: this.bypass });
    if (sound) {
      const buffer = sound instanceof AudioBuffer ? sound : new AudioBuffer({
        numberOfChannels: sound.channels.length, length: sound.channels[0].length, sampleRate: sound.sampleRate,
      });
      if (buffer !== sound) sound.channels.forEach((c, i) => buffer.copyToChannel(c, i));
      this.source = new AudioBufferSourceNode(context, { buffer });
      this.source.onended = () => { if (this.source) { this.stop(); this.onEnded(); } };
    } else {
      this.source = new MediaStreamAudioSourceNode(context, { mediaStream: stream });
      this.stream = stream;
    }
    this.before = new AnalyserNode(context, { fftSize: kFftSize, smoothingTimeConstant: 0.5 });
    this.after = new AnalyserNode(context, { fftSize: kFftSize, smoothingTimeConstant: 0.5 });
    this.source.connect(this.before);
    this.source.connect(this.node).connect(this.after);
    this.node.connect(context.destination);
    this.source.start?.();
    this.trace = [];
    this.frame = requestAnimationFrame(() => this.draw());
  }

  stop() {
    if (this.source) {
      this.source.onended = null;
      try { this.source.stop?.(); } catch { /* already ended */ }
      this.source.disconnect();
      this.source = null;
    }
    this.stream?.getTracks().forEach((t) => t.stop());
    this.stream = null;
    this.node?.disconnect();
    this.node = null;
    cancelAnimationFrame(this.frame);
  }

  setParameter(index, value) { this.node?.setParameter(index, value); }
  setState(state) { this.node?.setState(state); }
  setBypass(on) {
    this.bypass = on;
    if (this.node) this.node.bypass = on;
  }

  // The highest frequency within kPassDb of the output-to-input ratio's best, or null when the
  // input is too quiet to tell.
  measureCutoff() {
    const bins = this.before.frequencyBinCount;
    const input = new Float32Array(bins), output = new Float32Array(bins);
    this.before.getFloatFrequencyData(input);
    this.after.getFloatFrequencyData(output);
    const binHz = this.context.sampleRate / kFftSize;
    const first = Math.ceil(kLowHz / binHz), last = Math.min(bins - 1, Math.floor(kHighHz / binHz));
    let loudest = -Infinity;
    for (let b = first; b <= last; b++) loudest = Math.max(loudest, input[b]);
    const floor = Math.max(kQuietDb, loudest - kSpanDb);
    let best = -Infinity;
    const ratio = new Float32Array(bins).fill(NaN);
    for (let b = first; b <= last; b++) {
      if (input[b] < floor) continue;
      ratio[b] = output[b] - input[b];
      best = Math.max(best, ratio[b]);
    }
    if (best === -Infinity) return null;
    let edge = null;
    for (let b = 0; b < bins; b++) if (ratio[b] >= best - kPassDb) edge = b * binHz;
    return edge;
  }

  // The canvas at its size on the screen, in device pixels; drawing in CSS pixels.
  fit() {
    const ratio = globalThis.devicePixelRatio || 1;
    const width = Math.max(this.canvas.clientWidth, 200), height = this.canvas.clientHeight || 140;
    if (this.canvas.width !== Math.round(width * ratio)) {
      this.canvas.width = Math.round(width * ratio);
      this.canvas.height = Math.round(height * ratio);
    }
    const g = this.canvas.getContext('2d');
    g.setTransform(ratio, 0, 0, ratio, 0, 0);
    return { g, width, height };
  }

  draw() {
    const hz = this.bypass ? null : this.measureCutoff();
    this.trace.push(hz);
    if (this.trace.length > kHistory) this.trace.shift();
    const { g, width, height } = this.drawEmpty();
    const yOf = (f) => height - 18 - (Math.log(f / kLowHz) / Math.log(kHighHz / kLowHz)) * (height - 26);
    g.strokeStyle = '#8a2c0c';
    g.lineWidth = 2.5;
    g.beginPath();
    let open = false;
    this.trace.forEach((f, i) => {
      const x = 44 + (i / (kHistory - 1)) * (width - 50);
      if (f === null) { open = false; return; }
      if (open) g.lineTo(x, yOf(f)); else g.moveTo(x, yOf(f));
      open = true;
    });
    g.stroke();
    const last = this.trace[this.trace.length - 1];
    g.fillStyle = '#1b1b22';
    g.font = '13px system-ui, sans-serif';
    g.textAlign = 'right';
    g.fillText(this.bypass ? 'bypassed' : last ? `${Math.round(last)} Hz` : '(too quiet to tell)', width - 8, 16);
    if (this.source) this.frame = requestAnimationFrame(() => this.draw());
  }

  drawEmpty() {
    const { g, width, height } = this.fit();
    g.fillStyle = '#fff';
    g.fillRect(0, 0, width, height);
    g.strokeStyle = '#e0ddd6';
    g.fillStyle = '#55566a';
    g.font = '11px system-ui, sans-serif';
    g.textAlign = 'right';
    g.lineWidth = 1;
    const yOf = (f) => height - 18 - (Math.log(f / kLowHz) / Math.log(kHighHz / kLowHz)) * (height - 26);
    for (const f of [50, 100, 200, 500, 1000, 2000, 5000, 10000, 20000]) {
      g.beginPath();
      g.moveTo(44, yOf(f));
      g.lineTo(width - 6, yOf(f));
      g.stroke();
      g.fillText(f >= 1000 ? `${f / 1000}k` : `${f}`, 40, yOf(f) + 4);
    }
    g.textAlign = 'left';
    g.fillText('Hz', 4, 12);
    g.fillText('time →', 44, height - 4);
    return { g, width, height };
  }
}
