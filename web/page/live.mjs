// Playing through the effect live: a decoded sound or the live input, through an
// EnvelopeFilterNode, to the speakers; a bypass; and the cutoff the filter follows, drawn while it
// plays: the effect's own smoothed cutoff, in the Cutoff control's Hz, as the module reads it out
// (EnvelopeFilterNode.readouts), asked for at each animation frame.
import { EnvelopeFilterNode } from '../worklet/envelope-filter-node.mjs';

const kLowHz = 30, kHighHz = 20000;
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
    this.source.connect(this.node).connect(context.destination);
    this.cutoff = null;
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

  // Asks the node for the effect's readouts; the answer comes in before a later frame is drawn.
  askCutoff() {
    const node = this.node;
    node?.readouts().then(({ cutoff }) => { if (node === this.node) this.cutoff = cutoff; });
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
    this.askCutoff();
    const hz = this.bypass || this.cutoff === null ? null : Math.max(this.cutoff, kLowHz);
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
    this.canvas.dataset.cutoff = last ?? '';  // the value drawn last, in Hz; empty while bypassed
    g.fillStyle = '#1b1b22';
    g.font = '13px system-ui, sans-serif';
    g.textAlign = 'right';
    g.fillText(this.bypass ? 'bypassed' : last !== null && last !== undefined
      ? `the filter's cutoff: ${Math.round(last)} Hz` : '', width - 8, 16);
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
