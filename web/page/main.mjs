// The page: the effect's controls, its programs and presets, the sources, playing live, the
// offline render with its picture, and the settings in the address. The page keeps one instance
// of the effect of its own (never run on audio): the controls, presets and texts go through its
// record, and the worklet's and the render's instances are brought to its state.
import { compileEffectModule, EffectModule } from '../host/module.mjs';
import { Plugin } from '../host/plugin.mjs';
import { effectState } from '../worklet/effect-state.mjs';
import { buildControls, displayLines } from './controls.mjs';
import { parseSettingsHash, settingsHash } from './settings-address.mjs';
import { decodeFile, demoPhrase, liveInput } from './sources.mjs';
import { LivePlayer, kNoWorklet } from './live.mjs';
import { PictureGrid } from './picture-analysis.mjs';
import { drawPicture } from './picture.mjs';

const $ = (selector) => document.querySelector(selector);

// Errors in plain words, on the page; the rest of the page goes on working.
function showError(text) {
  const box = $('#errors');
  if (!box.querySelector('button')) {
    const dismiss = document.createElement('button');
    dismiss.type = 'button';
    dismiss.textContent = 'Dismiss';
    dismiss.addEventListener('click', () => box.replaceChildren());
    box.append(dismiss);
  }
  const line = document.createElement('p');
  line.textContent = text;
  box.insertBefore(line, box.querySelector('button'));
}
const messageOf = (error) => String(error?.message ?? error);

function download(bytes, name, type) {
  const link = document.createElement('a');
  link.href = URL.createObjectURL(new Blob([bytes], { type }));
  link.download = name;
  document.body.append(link);
  link.click();
  link.remove();
  setTimeout(() => URL.revokeObjectURL(link.href), 60000);
}

const stemOf = (name) => name.replace(/\.[^.]*$/, '') || 'sound';

// What the page knows of the effect: its instance behind the few calls the controls and the
// address need.
class PageEffect {
  constructor(plugin) {
    this.plugin = plugin;
    this.count = plugin.numParams;
    this.programCount = plugin.numPrograms;
  }
  get program() { return this.plugin.program(); }
  name(i) { return this.plugin.parameterName(i); }
  label(i) { return this.plugin.parameterLabel(i); }
  display(i) { return this.plugin.parameterDisplay(i); }
  value(i) { return this.plugin.getParameter(i); }
  setValue(i, v) { this.plugin.setParameter(i, v); }
}

async function start() {
  if (typeof WebAssembly === 'undefined') {
    throw new Error('This browser cannot run WebAssembly, which the effect is built as. ' +
      'A current Chrome, Edge, Firefox or Safari can.');
  }
  if (typeof AudioWorkletNode === 'undefined') showError(kNoWorklet);
  const module = await compileEffectModule(new URL('../envelopefilter.wasm', import.meta.url));
  const effects = await EffectModule.instantiate(module);
  const plugin = Plugin.create(effects);
  const factory = Plugin.create(effects);
  const factoryState = effectState(factory);
  const effect = new PageEffect(plugin);
  const lines = displayLines(new PageEffect(factory));
  factory.close();

  const player = new LivePlayer($('#cutoff-canvas'), { onEnded: () => showPlaying(false) });
  let sound = null;        // the decoded source, or null
  let live = false;        // live input chosen
  let rendering = false;

  // After any change of the page's instance: the controls, the address, the worklet.
  const programSelect = $('#program-select');
  const refreshPrograms = () => {
    const state = effectState(plugin);
    programSelect.replaceChildren(...state.programs.map((p, i) => new Option(`${i}: ${p.name}`, String(i))));
    programSelect.value = String(state.program);
    return state;
  };
  const updateAddress = () => history.replaceState(null, '', `#${settingsHash(effect)}`);
  const controls = buildControls($('#controls'), effect, lines, (index) => {
    player.setParameter(index, effect.value(index));
    afterChange();
  }, showError);
  function afterChange() {
    controls.refresh();
    updateAddress();
  }
  function afterStateChange() {
    const state = refreshPrograms();
    player.setState(state);
    afterChange();
  }

  // The address's settings, if any.
  const fromAddress = parseSettingsHash(location.hash, effect);
  if (fromAddress.program !== null) plugin.setProgram(fromAddress.program);
  for (const [index, value] of fromAddress.values) plugin.setParameter(index, value);
  if (fromAddress.problems.length > 0) {
    showError(`The address holds settings that were left out: ${fromAddress.problems.join(', ')}. A setting is ` +
      `a parameter's NAME=VALUE with a VALUE from 0 to 1, or program=N with N from 0 to ${effect.programCount - 1}.`);
  }
  refreshPrograms();
  afterChange();

  programSelect.addEventListener('change', () => {
    plugin.setProgram(Number(programSelect.value));
    afterStateChange();
  });
  $('#reset-button').addEventListener('click', () => {
    const p = plugin.program();
    plugin.loadProgram(factoryState.programs[p]);
    plugin.setProgram(p);
    afterStateChange();
  });

  // Presets, through the tool's reader and writer in the module.
  $('#preset-input').addEventListener('change', async (event) => {
    const file = event.target.files[0];
    event.target.value = '';
    if (!file) return;
    try {
      const bytes = new Uint8Array(await file.arrayBuffer());
      const kind = String.fromCharCode(...bytes.subarray(8, 12));
      const bank = kind === 'FxBk' || kind === 'FBCh' || (kind !== 'FxCk' && kind !== 'FPCh' && /\.fxb$/i.test(file.name));
      if (bank) plugin.loadBankFile(bytes, { source: file.name });
      else plugin.loadProgramFile(bytes, { source: file.name });
      afterStateChange();
      $('#effect-status').textContent = `Loaded ${file.name}.`;
    } catch (error) {
      showError(messageOf(error));
    }
  });
  $('#save-fxp').addEventListener('click', () => {
    const name = plugin.programName().trim();
    const stem = name.replace(/[^\w .-]+/g, '_').replace(/[. ]+$/, '');
    download(plugin.saveProgramFile(), `${stem || 'program'}.fxp`, 'application/octet-stream');
  });
  $('#save-fxb').addEventListener('click', () => {
    download(plugin.saveBankFile(), 'EnvelopeFilter.fxb', 'application/octet-stream');
    afterChange();
  });
  $('#copy-link').addEventListener('click', async () => {
    updateAddress();
    try {
      await navigator.clipboard.writeText(location.href);
      $('#effect-status').textContent = 'The link to these settings is copied.';
    } catch {
      $('#effect-status').textContent = `The link to these settings: ${location.href}`;
    }
  });

  // Sources.
  const playButton = $('#play-button');
  const renderButton = $('#render-button');
  function showPlaying(on) {
    playButton.textContent = on ? 'Stop' : 'Play';
    playButton.setAttribute('aria-pressed', String(on));
    $('#live-button').setAttribute('aria-pressed', String(on && live));
  }
  function useSound(decoded) {
    player.stop();
    showPlaying(false);
    sound = decoded;
    live = false;
    plugin.setSampleRate(sound.sampleRate);
    afterChange();
    const seconds = sound.channels[0].length / sound.sampleRate;
    $('#source-status').textContent = `${sound.name}: ${seconds.toFixed(1)} s, ` +
      `${sound.channels.length === 1 ? 'mono' : 'stereo'}, ${sound.sampleRate} Hz.`;
    playButton.disabled = false;
    renderButton.disabled = rendering;
    $('#download').hidden = true;
  }
  $('#file-input').addEventListener('change', async (event) => {
    const file = event.target.files[0];
    event.target.value = '';
    if (!file) return;
    try {
      useSound(await decodeFile(file));
    } catch (error) {
      showError(messageOf(error));
    }
  });
  $('#demo-button').addEventListener('click', async () => {
    try {
      useSound(await demoPhrase());
    } catch (error) {
      showError(`The demo phrase could not be made: ${messageOf(error)}`);
    }
  });
  $('#live-button').addEventListener('click', async () => {
    if (live && player.playing) {
      player.stop();
      showPlaying(false);
      return;
    }
    try {
      const stream = await liveInput();
      live = true;
      sound = null;
      renderButton.disabled = true;
      playButton.disabled = false;
      $('#source-status').textContent = 'Live input, through the effect (use headphones, or the speakers feed the microphone).';
      await player.play({ stream, state: effectState(plugin) });
      showPlaying(true);
    } catch (error) {
      live = false;
      showError(messageOf(error));
    }
  });

  playButton.addEventListener('click', async () => {
    if (player.playing) {
      player.stop();
      showPlaying(false);
      return;
    }
    try {
      if (live) await player.play({ stream: await liveInput(), state: effectState(plugin) });
      else await player.play({ sound, state: effectState(plugin) });
      showPlaying(true);
    } catch (error) {
      showError(messageOf(error));
    }
  });
  $('#bypass').addEventListener('change', (event) => player.setBypass(event.target.checked));

  // The offline render, in a worker, with the picture after it.
  renderButton.addEventListener('click', () => {
    if (!sound || rendering) return;
    if (typeof Worker === 'undefined') {
      showError('This browser cannot run a background task (Worker), which the render needs.');
      return;
    }
    rendering = true;
    renderButton.disabled = true;
    const progress = $('#render-progress');
    progress.hidden = false;
    progress.value = 0;
    $('#download').hidden = true;
    $('#picture-download').hidden = true;
    $('#render-status').textContent = `Rendering ${sound.name}…`;
    const source = sound;
    const state = effectState(plugin);
    const subtitle = describe();
    const worker = new Worker(new URL('./render-worker.mjs', import.meta.url), { type: 'module' });
    const finish = () => {
      worker.terminate();
      rendering = false;
      renderButton.disabled = sound === null;
      progress.hidden = true;
    };
    worker.onmessage = ({ data }) => {
      if (data.type === 'progress') {
        progress.value = data.fraction;
      } else if (data.type === 'failed') {
        finish();
        showError(`The render failed: ${data.message}`);
        $('#render-status').textContent = '';
      } else if (data.type === 'done') {
        finish();
        const link = $('#download');
        if (link.href) URL.revokeObjectURL(link.href);
        link.href = URL.createObjectURL(new Blob([data.wav], { type: 'audio/wav' }));
        link.download = `${stemOf(source.name)}-filtered.wav`;
        link.textContent = `Download ${link.download}`;
        link.hidden = false;
        const canvas = $('#picture');
        drawPicture(canvas, PictureGrid.fromMessage(data.picture), `${source.name} through EnvelopeFilter`, subtitle);
        canvas.hidden = false;
        canvas.toBlob((png) => {
          const save = $('#picture-download');
          if (save.href) URL.revokeObjectURL(save.href);
          save.href = URL.createObjectURL(png);
          save.download = `${stemOf(source.name)}-filtered.png`;
          save.hidden = false;
        }, 'image/png');
        $('#render-status').textContent = `Rendered ${source.name}: 32-bit float WAV, ` +
          `${data.channels === 1 ? 'mono' : 'stereo'}, ${source.sampleRate} Hz.`;
      }
    };
    worker.onerror = (event) => {
      finish();
      showError(`The render failed: ${event.message || 'the background task stopped'}`);
    };
    const channels = source.channels.map((c) => c.slice());
    worker.postMessage({ module, state, sampleRate: source.sampleRate, channels }, channels.map((c) => c.buffer));
  });

  // The current program in a line, as the tool describes it.
  function describe() {
    const parts = [];
    for (let i = 0; i < effect.count; i++) {
      const label = effect.label(i).trim();
      const display = effect.display(i).trim();
      parts.push(`${effect.name(i)} ${display}${display.endsWith(label) ? '' : ` ${label}`}`);
    }
    return `program ${plugin.program()} "${plugin.programName()}": ${parts.join(', ')}`;
  }
}

start().catch((error) => {
  showError(messageOf(error));
}).finally(() => {
  document.body.dataset.ready = 'true';
});
