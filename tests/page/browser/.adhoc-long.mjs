import { chromium } from 'playwright-core';
import { serveStatic } from './static_server.mjs';
const { server, url } = await serveStatic(process.env.SITE);
const browser = await chromium.launch({ executablePath: '/usr/bin/chromium', args: ['--disable-background-networking', '--disable-component-update', '--no-first-run'] });
const page = await browser.newPage({ viewport: { width: 1280, height: 900 } });
page.on('console', (m) => console.log('console', m.type(), m.text()));
await page.goto(url);
await page.waitForSelector('body[data-ready="true"]');
let t = Date.now();
await page.setInputFiles('#file-input', '/tmp/page18-long.wav');
await page.waitForSelector('#render-button:not([disabled])');
console.log('decode ms', Date.now() - t); t = Date.now();
await page.click('#render-button');
// The main thread answers while the render runs.
const lags = [];
for (let i = 0; i < 10; i++) { const s = Date.now(); await page.evaluate(() => document.querySelector('#render-progress').value); lags.push(Date.now() - s); await page.waitForTimeout(300); }
console.log('main-thread answer ms', lags.join(' '));
await page.waitForSelector('#download:not([hidden])', { timeout: 200000 });
console.log('render ms', Date.now() - t);
await browser.close(); server.close();
