// The page with a long file: opens a stereo 16-bit WAV of MINUTES minutes (made here, a
// music-like signal), renders it and reports the time to open it, the render's time, the
// browser's peak memory (the resident size of its renderer processes and of all its processes,
// sampled every 50 ms) and the longest main-thread task the page saw (PerformanceObserver
// 'longtask'). It presses Play first and stops it (NO_PLAY=1 leaves that out); VERBOSE=1 lists
// the long tasks.
//
//   scripts/web --build && (cd tests/page/browser && npm ci)
//   unshare -r -n sh -c 'ip link set lo up && node bench/web_page_long.mjs [MINUTES]'
//
// Runs Debian's chromium headless through the browser tests' playwright-core, against the site in
// build-web/site/ served on 127.0.0.1 (ENVFILTER_SITE for another one).
import { createRequire } from 'node:module';
import { execFileSync } from 'node:child_process';
import { mkdtempSync, openSync, writeSync, closeSync, rmSync, readFileSync, statSync } from 'node:fs';
import { tmpdir } from 'node:os';
import { join, resolve } from 'node:path';

const here = new URL('.', import.meta.url).pathname;
const require = createRequire(join(here, '../tests/page/browser/package.json'));
const { chromium } = require('playwright-core');
const { serveStatic } = await import('../tests/page/browser/static_server.mjs');

const minutes = Number(process.argv[2] ?? 60);
const site = resolve(process.env.ENVFILTER_SITE ?? join(here, '../build-web/site'));
const work = mkdtempSync(join(tmpdir(), 'envfilter-long-'));
const file = join(work, `long-${minutes}min.wav`);

// 16-bit stereo at 44.1 kHz, written a second at a time.
function writeLongWav(path, seconds, rate = 44100) {
  const frames = seconds * rate, bytes = frames * 4;
  const fd = openSync(path, 'w');
  const header = Buffer.alloc(44);
  header.write('RIFF', 0, 'latin1'); header.writeUInt32LE(36 + bytes, 4); header.write('WAVEfmt ', 8, 'latin1');
  header.writeUInt32LE(16, 16); header.writeUInt16LE(1, 20); header.writeUInt16LE(2, 22);
  header.writeUInt32LE(rate, 24); header.writeUInt32LE(rate * 4, 28); header.writeUInt16LE(4, 32);
  header.writeUInt16LE(16, 34); header.write('data', 36, 'latin1'); header.writeUInt32LE(bytes, 40);
  writeSync(fd, header);
  const second = Buffer.alloc(rate * 4);
  for (let s = 0; s < seconds; s++) {
    for (let i = 0; i < rate; i++) {
      const t = (s * rate + i) / rate, beat = t % 0.5, envelope = Math.exp(-beat * 8);
      const hz = [55, 82.5, 110, 73.3][Math.floor(t * 2) % 4];
      const saw = ((hz * t) % 1) * 2 - 1;
      second.writeInt16LE(Math.round(12000 * envelope * saw), i * 4);
      second.writeInt16LE(Math.round(9000 * envelope * Math.sin(2 * Math.PI * 2 * hz * t)), i * 4 + 2);
    }
    writeSync(fd, second);
  }
  closeSync(fd);
}

// The resident size of the browser's processes, in MB: its renderers (the page and its workers)
// and all of them (the browser's own holds the Blobs).
function browserMegabytes(browserPid) {
  const sizes = { renderers: 0, all: 0 };
  const children = (pid) => {
    try { return readFileSync(`/proc/${pid}/task/${pid}/children`, 'utf8').split(' ').filter(Boolean).map(Number); } catch { return []; }
  };
  const walk = (pid) => {
    try {
      const rss = /VmRSS:\s+(\d+)/.exec(readFileSync(`/proc/${pid}/status`, 'utf8'));
      const megabytes = rss ? Number(rss[1]) / 1024 : 0;
      sizes.all += megabytes;
      if (readFileSync(`/proc/${pid}/cmdline`, 'utf8').includes('--type=renderer')) sizes.renderers += megabytes;
    } catch { /* gone */ }
    for (const child of children(pid)) walk(child);
  };
  walk(browserPid);
  return sizes;
}

writeLongWav(file, minutes * 60);
const { server, url } = await serveStatic(site);
const browser = await chromium.launch({
  executablePath: process.env.ENVFILTER_CHROMIUM ?? '/usr/bin/chromium',
  args: ['--disable-background-networking', '--disable-component-update', '--no-first-run', '--disable-gpu'],
});
const browserPid = Number(execFileSync('pgrep', ['-o', '-P', String(process.pid), 'chromium'], { encoding: 'utf8' }).trim().split('\n')[0]) || null;
const peak = { renderers: 0, all: 0 };
const sampler = setInterval(() => {
  if (!browserPid) return;
  const now = browserMegabytes(browserPid);
  peak.renderers = Math.max(peak.renderers, now.renderers);
  peak.all = Math.max(peak.all, now.all);
}, 50);
const page = await browser.newPage({ viewport: { width: 1280, height: 900 } });
await page.addInitScript(() => {
  window.longestTask = 0;
  window.longTasks = [];
  new PerformanceObserver((list) => {
    for (const entry of list.getEntries()) {
      window.longestTask = Math.max(window.longestTask, entry.duration);
      window.longTasks.push([Math.round(entry.startTime), Math.round(entry.duration)]);
    }
  }).observe({ type: 'longtask', buffered: true });
});
await page.goto(url);
await page.waitForSelector('body[data-ready="true"]');
let t = Date.now();
const now = () => page.evaluate(() => Math.round(performance.now()));
const phases = { open: await now() };
await page.setInputFiles('#file-input', file);
await page.waitForSelector('#render-button:not([disabled]), #errors p', { timeout: 600000 });
const openMs = Date.now() - t;
const error = await page.textContent('#errors');
let renderMs = null;
if (!error) {
  if (!process.env.NO_PLAY) {
    phases.play = await now();
    await page.click('#play-button');
    await page.waitForSelector('#play-button[aria-pressed="true"], #errors p', { timeout: 600000 });
    phases.playing = await now();
    await page.click('#play-button');
  }
  t = Date.now();
  phases.render = await now();
  await page.click('#render-button');
  await page.waitForSelector('#download:not([hidden]), #errors p', { timeout: 1200000 });
  renderMs = Date.now() - t;
  phases.rendered = await now();
}
const longest = await page.evaluate(() => window.longestTask);
clearInterval(sampler);
console.log(JSON.stringify({
  minutes, fileMB: Math.round(statSync(file).size / 2 ** 20), openMs, renderMs,
  peakRendererMB: Math.round(peak.renderers), peakBrowserMB: Math.round(peak.all), longestTaskMs: Math.round(longest),
  error: error || (await page.textContent('#errors')) || null,
}));
if (process.env.VERBOSE) console.log('phases (ms on the page\'s clock)', phases, 'long tasks [start, ms]', await page.evaluate(() => window.longTasks));
await browser.close();
server.close();
rmSync(work, { recursive: true, force: true });
