// The page: the effect's controls, its programs and presets, the sources, playing live, the
// offline render with its picture, and the settings in the address. The page keeps one instance
// of the effect of its own (never run on audio): the controls, presets and texts go through its
// record, and the worklet's and the render's instances are brought to its state.
//
// Each part is set up by a function of its own over one page state (`page`, made by start()).
import { compileEffectModule, EffectModule } from '../host/module.mjs';
import { Plugin } from '../host/plugin.mjs';
import { effectState } from '../worklet/effect-state.mjs';
import { displayLines, readStoredValue } from '../host/settings.mjs';
import { buildControls } from './controls.mjs';
import { parseSettingsHash, problemsSummary, settingsHash } from './settings-address.mjs';
import { decodeFile, demoPhrase, kFileTypes, liveInput, playableBuffer } from './sources.mjs';
import { LivePlayer, kNoWorklet } from './live.mjs';
import { PictureGrid } from './picture-analysis.mjs';
import { drawPicture } from './picture.mjs';
import { ResponsePicture } from './response.mjs';

const $ = (selector) => document.querySelector(selector);

// The largest preset file the tool reads (envfilter's preset_files.cpp), checked before a file
// is copied into the module.
const kLargestPreset = 16 << 20;

// Errors in plain words, on the page, one line a topic (a control, the presets, the source...):
// a topic's new error replaces its old one, and its next success clears it. The rest of the page
// goes on working.
function showError(topic, text) {
  const box = $('#errors');
  if (!box.querySelector('button')) {
    const dismiss = document.createElement('button');
    dismiss.type = 'button';
    dismiss.textContent = 'Dismiss';
    dismiss.addEventListener('click', () => box.replaceChildren());
    box.append(dismiss);
  }
  let line = [...box.querySelectorAll('p')].find((p) => p.dataset.topic === topic);
  if (!line) {
    line = document.createElement('p');
    line.dataset.topic = topic;
    box.insertBefore(line, box.querySelector('button'));
  }
  line.textContent = text;
}
function clearError(topic) {
  const box = $('#errors');
  box.querySelectorAll('p').forEach((p) => { if (p.dataset.topic === topic) p.remove(); });
  if (!box.querySelector('p')) box.replaceChildren();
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
  values() { return Array.from({ length: this.count }, (_, i) => this.value(i)); }
  setValue(i, v) { this.plugin.setParameter(i, v); }
  readStored(text) { return readStoredValue(this.plugin, text); }
}

// After any change of the page's instance: the controls, the response's picture and the address
// (a new entry in the browser's history once a change is settled).
function afterChange(page, { settled = true } = {}) {
  page.controls.refresh();
  page.response.request(page.effect.values());
  const hash = `#${settingsHash(page.effect)}`;
  if (hash === location.hash) return;
  if (settled) history.pushState(null, '', hash);
  else history.replaceState(null, '', hash);
  page.shownHash = location.hash;
}
function afterStateChange(page, options) {
  const state = refreshPrograms(page);
  page.player.setState(state);
  afterChange(page, options);
}
function refreshPrograms(page) {
  const state = effectState(page.plugin);
  const select = $('#program-select');
  select.replaceChildren(...state.programs.map((p, i) => new Option(`${i}: ${p.name}`, String(i))));
  select.value = String(state.program);
  return state;
}

// The address's settings, when the page opens and whenever the address changes (typed, pasted,
// Back and Forward): the page takes them, and the address then shows every setting.
function takeAddress(page) {
  if (location.hash === page.shownHash) return;  // the page's own (hashchange and popstate both come)
  const { plugin, effect } = page;
  const fromAddress = parseSettingsHash(location.hash, effect);
  if (fromAddress.program !== null && fromAddress.program !== plugin.program()) plugin.setProgram(fromAddress.program);
  for (const [index, value] of fromAddress.values) {
    plugin.setParameter(index, value);
    page.player.setParameter(index, value);
  }
  if (fromAddress.problems.length > 0) {
    showError('address', `The address holds settings that were left out: ${problemsSummary(fromAddress.problems)}. ` +
      `A setting is a parameter's NAME=VALUE with a VALUE from 0 to 1, or program=N with N from 0 to ${effect.programCount - 1}.`);
  } else {
    clearError('address');
  }
  const state = refreshPrograms(page);
  if (fromAddress.program !== null) page.player.setState(state);
  page.controls.refresh();
  page.response.request(effect.values());
  history.replaceState(null, '', `#${settingsHash(effect)}`);
  page.shownHash = location.hash;
}

function setUpEffect(page) {
  page.controls = buildControls($('#controls'), page.effect, page.lines, (index, { settled }) => {
    clearError(`param-${index}`);
    page.player.setParameter(index, page.effect.value(index));
    afterChange(page, { settled });
  }, (index, text) => showError(`param-${index}`, text));
  takeAddress(page);
  addEventListener('hashchange', () => takeAddress(page));
  addEventListener('popstate', () => takeAddress(page));

  const programSelect = $('#program-select');
  programSelect.addEventListener('change', () => {
    page.plugin.setProgram(Number(programSelect.value));
    afterStateChange(page);
  });
  $('#reset-button').addEventListener('click', () => {
    const p = page.plugin.program();
    page.plugin.loadProgram(page.factoryState.programs[p]);
    page.plugin.setProgram(p);
    afterStateChange(page);
  });
}

// Presets, through the tool's reader and writer in the module.
function setUpPresets(page) {
  const { plugin } = page;
  $('#preset-input').addEventListener('change', async (event) => {
    const file = event.target.files[0];
    event.target.value = '';
    if (!file) return;
    try {
      if (file.size > kLargestPreset) throw new Error(`${file.name}: not a preset file (${file.size} bytes, far above any bank)`);
      const bytes = new Uint8Array(await file.arrayBuffer());
      const kind = String.fromCharCode(...bytes.subarray(8, 12));
      const bank = kind === 'FxBk' || kind === 'FBCh' || (kind !== 'FxCk' && kind !== 'FPCh' && /\.fxb$/i.test(file.name));
      if (bank) plugin.loadBankFile(bytes, { source: file.name });
      else plugin.loadProgramFile(bytes, { source: file.name });
      clearError('preset');
      afterStateChange(page);
      $('#effect-status').textContent = `Loaded ${file.name}.`;
    } catch (error) {
      showError('preset', messageOf(error));
    }
  });
  $('#save-fxp').addEventListener('click', () => {
    const name = plugin.programName().trim();
    const stem = name.replace(/[^\w .-]+/g, '_').replace(/[. ]+$/, '');
    download(plugin.saveProgramFile(), `${stem || 'program'}.fxp`, 'application/octet-stream');
  });
  $('#save-fxb').addEventListener('click', () => {
    download(plugin.saveBankFile(), 'EnvelopeFilter.fxb', 'application/octet-stream');
    afterChange(page);
  });
  $('#copy-link').addEventListener('click', async () => {
    try {
      await navigator.clipboard.writeText(location.href);
      $('#effect-status').textContent = 'The link to these settings is copied.';
    } catch {
      $('#effect-status').textContent = `The link to these settings: ${location.href}`;
    }
  });
}

function showPlaying(page, on) {
  const playButton = $('#play-button');
  playButton.textContent = on ? 'Stop' : 'Play';
  playButton.setAttribute('aria-pressed', String(on));
  $('#live-button').setAttribute('aria-pressed', String(on && page.live));
}

function useSound(page, sound) {
  page.player.stop();
  showPlaying(page, false);
  clearError('source');
  page.sound = sound;
  page.live = false;
  page.plugin.setSampleRate(sound.sampleRate);
  afterChange(page);
  const seconds = sound.frames / sound.sampleRate;
  $('#source-status').textContent = `${sound.name}: ${seconds.toFixed(1)} s, ` +
    `${sound.channelCount === 1 ? 'mono' : 'stereo'}, ${sound.sampleRate} Hz.`;
  $('#play-button').disabled = false;
  $('#render-button').disabled = page.rendering;
  $('#download').hidden = true;
}

// Sources: a file, the demo phrase, live input.
function setUpSources(page) {
  const fileInput = $('#file-input');
  fileInput.accept = kFileTypes;
  fileInput.addEventListener('change', async (event) => {
    const file = event.target.files[0];
    event.target.value = '';
    if (!file) return;
    try {
      useSound(page, await decodeFile(file));
    } catch (error) {
      showError('source', messageOf(error));
    }
  });
  $('#demo-button').addEventListener('click', async () => {
    try {
      useSound(page, await demoPhrase());
    } catch (error) {
      showError('source', `The demo phrase could not be made: ${messageOf(error)}`);
    }
  });
  $('#live-button').addEventListener('click', async () => {
    if (page.live && page.player.playing) {
      page.player.stop();
      showPlaying(page, false);
      return;
    }
    try {
      const stream = await liveInput();
      page.live = true;
      page.sound = null;
      $('#render-button').disabled = true;
      $('#play-button').disabled = false;
      $('#source-status').textContent = 'Live input, through the effect (use headphones, or the speakers feed the microphone).';
      await page.player.play({ stream, state: effectState(page.plugin) });
      clearError('live');
      showPlaying(page, true);
    } catch (error) {
      page.live = false;
      showError('live', messageOf(error));
    }
  });
}

// Playing: the sound (read a stretch at a time first) or live input, with the bypass.
function setUpPlaying(page) {
  const playButton = $('#play-button');
  playButton.addEventListener('click', async () => {
    if (page.player.playing) {
      page.player.stop();
      showPlaying(page, false);
      return;
    }
    try {
      if (page.live) {
        await page.player.play({ stream: await liveInput(), state: effectState(page.plugin) });
      } else {
        const sound = page.sound;
        playButton.disabled = true;
        playButton.textContent = 'Preparing…';
        const buffer = await playableBuffer(sound).finally(() => { playButton.disabled = false; });
        if (sound !== page.sound) return;
        await page.player.play({ sound: buffer, state: effectState(page.plugin) });
      }
      clearError('play');
      showPlaying(page, true);
    } catch (error) {
      showPlaying(page, false);
      showError('play', messageOf(error));
    }
  });
  $('#bypass').addEventListener('change', (event) => page.player.setBypass(event.target.checked));
}

// The current program in a line, as the tool describes it.
function describe(page) {
  const { effect, plugin } = page;
  const parts = [];
  for (let i = 0; i < effect.count; i++) {
    const label = effect.label(i).trim();
    const display = effect.display(i).trim();
    parts.push(`${effect.name(i)} ${display}${display.endsWith(label) ? '' : ` ${label}`}`);
  }
  return `program ${plugin.program()} "${plugin.programName()}": ${parts.join(', ')}`;
}

const pictureTitle = (source) => `${source.name} through EnvelopeFilter`;

function showRendered(page, source, subtitle, data) {
  const link = $('#download');
  if (link.href) URL.revokeObjectURL(link.href);
  link.href = URL.createObjectURL(data.wav);
  link.download = `${stemOf(source.name)}-filtered.wav`;
  link.textContent = `Download ${link.download}`;
  link.hidden = false;
  const canvas = $('#picture');
  const offerPng = (png) => {
    const save = $('#picture-download');
    if (save.href) URL.revokeObjectURL(save.href);
    save.href = URL.createObjectURL(png);
    save.download = `${stemOf(source.name)}-filtered.png`;
    save.hidden = false;
  };
  if (data.bitmap) {
    canvas.width = data.bitmap.width;
    canvas.height = data.bitmap.height;
    canvas.getContext('bitmaprenderer').transferFromImageBitmap(data.bitmap);
    offerPng(data.png);
  } else {
    drawPicture(canvas, PictureGrid.fromMessage(data.picture), pictureTitle(source), subtitle);
    canvas.toBlob(offerPng, 'image/png');
  }
  canvas.hidden = false;
  clearError('render');
  $('#render-status').textContent = `Rendered ${source.name}: 32-bit float WAV, ` +
    `${data.channels === 1 ? 'mono' : 'stereo'}, ${source.sampleRate} Hz.`;
}

// The offline render, in a worker, with the picture after it.
function setUpRender(page) {
  const renderButton = $('#render-button');
  renderButton.addEventListener('click', () => {
    const source = page.sound;
    if (!source || page.rendering) return;
    if (typeof Worker === 'undefined') {
      showError('render', 'This browser cannot run a background task (Worker), which the render needs.');
      return;
    }
    page.rendering = true;
    renderButton.disabled = true;
    const progress = $('#render-progress');
    progress.hidden = false;
    progress.value = 0;
    $('#download').hidden = true;
    $('#picture-download').hidden = true;
    $('#render-status').textContent = `Rendering ${source.name}…`;
    const subtitle = describe(page);
    const worker = new Worker(new URL('./render-worker.mjs', import.meta.url), { type: 'module' });
    const finish = () => {
      worker.terminate();
      page.rendering = false;
      renderButton.disabled = page.sound === null;
      progress.hidden = true;
    };
    worker.onmessage = ({ data }) => {
      if (data.type === 'progress') {
        progress.value = data.fraction;
      } else if (data.type === 'failed') {
        finish();
        showError('render', `The render failed: ${data.message}`);
        $('#render-status').textContent = '';
      } else if (data.type === 'done') {
        finish();
        showRendered(page, source, subtitle, data);
      }
    };
    worker.onerror = (event) => {
      finish();
      showError('render', `The render failed: ${event.message || 'the background task stopped'}`);
    };
    const message = { module: page.module, state: effectState(page.plugin), sampleRate: source.sampleRate,
      title: pictureTitle(source), subtitle };
    if (source.file) {
      worker.postMessage({ ...message, file: source.file, format: source.format });
    } else {
      const channels = source.channels.map((c) => c.slice());
      worker.postMessage({ ...message, channels }, channels.map((c) => c.buffer));
    }
  });
}

async function start() {
  if (typeof WebAssembly === 'undefined') {
    throw new Error('This browser cannot run WebAssembly, which the effect is built as. ' +
      'A current Chrome, Edge, Firefox or Safari can.');
  }
  if (typeof AudioWorkletNode === 'undefined') showError('worklet', kNoWorklet);
  const module = await compileEffectModule(new URL('../envelopefilter.wasm', import.meta.url));
  const effects = await EffectModule.instantiate(module);
  const plugin = Plugin.create(effects);
  const factory = Plugin.create(effects);
  const page = {
    module,
    plugin,
    effect: new PageEffect(plugin),
    factoryState: effectState(factory),
    lines: displayLines(factory),
    player: new LivePlayer($('#cutoff-canvas'), { onEnded: () => showPlaying(page, false) }),
    controls: null,
    response: new ResponsePicture($('#response-canvas'), effects),
    shownHash: null,   // the address the page last wrote
    sound: null,       // the source (sources.mjs), or null
    live: false,       // live input chosen
    rendering: false,
  };
  factory.close();
  setUpEffect(page);
  setUpPresets(page);
  setUpSources(page);
  setUpPlaying(page);
  setUpRender(page);
}

start().catch((error) => {
  showError('start', messageOf(error));
}).finally(() => {
  document.body.dataset.ready = 'true';
});
