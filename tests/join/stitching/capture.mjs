// Captures the pages in pages/ with headless Chromium while they scroll, as a person capturing
// a long page would, and writes them as the stitching tests' fixtures:
//   captures/<page>/y<N>.png   the page scrolled to row N (shared by the sequences that show it)
//   captures/<page>/truth.png  the page captured whole in one tall viewport
//   captures/<page>/page.txt   the rows that bars and their shadows cover at the top and the
//                              bottom, the scrollbar's columns at the right
//   captures/sequences.txt     per sequence: its name, its page and its scroll positions
// Run: node capture.mjs (puppeteer-core installed in a folder outside the repository, found
// through NODE_PATH, and Debian's chromium on PATH or in CHROMIUM).
import { execFileSync } from 'node:child_process';
import fs from 'node:fs';
import os from 'node:os';
import path from 'node:path';
import { createRequire } from 'node:module';
import { fileURLToPath } from 'node:url';

const require = createRequire(import.meta.url);
const puppeteer = require(require.resolve('puppeteer-core', { paths: (process.env.NODE_PATH || '').split(':') }));
const here = path.dirname(fileURLToPath(import.meta.url));
// CAPTURE_OUT and CAPTURE_SIZE (WIDTHxHEIGHT) make another set elsewhere, to try the analysis on.
const out = process.env.CAPTURE_OUT || path.join(here, 'captures');

const [W, H] = (process.env.CAPTURE_SIZE || '640x480').split('x').map(Number);
// Pages: the file, its parameters, the rows that fixed bars take at the top and the bottom, the
// rows their shadows touch below and above them, the scrollbar's width.
const pages = {
  doc: { file: 'doc.html', params: 'sections=5', top: 40, bottom: 44, topShadow: 0, bottomShadow: 0, scrollbar: 0 },
  docShadow: { file: 'doc.html', params: 'sections=5&shadow=1', top: 40, bottom: 44, topShadow: 12, bottomShadow: 0, scrollbar: 0, noTruth: true },
  docScrollbar: { file: 'doc.html', params: 'sections=5&shadow=1&scrollbar=1', top: 40, bottom: 44, topShadow: 12, bottomShadow: 0, scrollbar: 12, noTruth: true },
  chat: { file: 'chat.html', params: 'messages=22', top: 52, bottom: 64, topShadow: 14, bottomShadow: 16, scrollbar: 0 },
  chatScrollbar: { file: 'chat.html', params: 'messages=22&scrollbar=1', top: 52, bottom: 64, topShadow: 14, bottomShadow: 16, scrollbar: 12, noTruth: true },
  sidebar: { file: 'sidebar.html', params: '', top: 40, bottom: 0, topShadow: 0, bottomShadow: 0, scrollbar: 0, noTruth: true },
  fade: { file: 'fade.html', params: '', top: 40, bottom: 0, topShadow: 0, bottomShadow: 0, scrollbar: 0, noTruth: true, live: true, settle: 400 },
  animated: { file: 'fade.html', params: 'animated=1', top: 40, bottom: 0, topShadow: 0, bottomShadow: 0, scrollbar: 0, noTruth: true, live: true, settle: 700 },
};
// Sequences: a page scrolled so that neighbours share `shared` rows of page between the bars,
// or by `step` rows; the last capture shows the end of the page.
const sequences = [];
for (const shared of [16, 24, 40, 64]) sequences.push({ page: 'doc', shared });
sequences.push({ page: 'doc', step: 300 });
for (const shared of [20, 32, 56]) sequences.push({ page: 'docShadow', shared });
for (const shared of [16, 28, 48]) sequences.push({ page: 'docScrollbar', shared });
sequences.push({ page: 'docScrollbar', step: 300 });
for (const shared of [16, 20, 24, 32, 48, 56, 64]) sequences.push({ page: 'chat', shared });
sequences.push({ page: 'chat', step: 250 });
for (const shared of [24, 56]) sequences.push({ page: 'chatScrollbar', shared });
sequences.push({ page: 'sidebar', shared: 24 });
for (const step of [200, 330]) sequences.push({ page: 'sidebar', step });
sequences.push({ page: 'fade', shared: 32 });
sequences.push({ page: 'animated', shared: 48 });
sequences.push({ page: 'animated', step: 200 });

function chromium() {
  if (process.env.CHROMIUM) return process.env.CHROMIUM;
  return execFileSync('sh', ['-c', 'command -v chromium || command -v chromium-browser'], { encoding: 'utf8' }).trim();
}

const profile = fs.mkdtempSync(path.join(os.tmpdir(), 'stitch-capture-'));
const args = ['--headless', '--disable-gpu', '--no-first-run', '--disable-background-networking',
  '--disable-component-update', '--disable-sync', '--font-render-hinting=none', `--user-data-dir=${profile}`];
if (process.getuid?.() === 0) args.push('--no-sandbox');
const browser = await puppeteer.launch({ executablePath: chromium(), args, ignoreDefaultArgs: ['--hide-scrollbars'] });
const settle = (page, ms) => page.evaluate((ms) => new Promise((done) => {
  requestAnimationFrame(() => requestAnimationFrame(() => setTimeout(done, ms)));
}), ms);

fs.rmSync(out, { recursive: true, force: true });
fs.mkdirSync(out, { recursive: true });
const listing = [];
try {
  const taken = new Set();
  for (const s of sequences) {
    const p = pages[s.page];
    const dir = path.join(out, s.page);
    const page = await browser.newPage();
    await page.setViewport({ width: W, height: H, deviceScaleFactor: 1 });
    const url = 'file://' + path.join(here, 'pages', p.file) + '?' + p.params;
    await page.goto(url, { waitUntil: 'load' });
    await settle(page, 50);
    const height = await page.evaluate(() => document.documentElement.scrollHeight);
    const end = height - H;
    const step = s.step ?? H - p.top - p.bottom - s.shared;
    const positions = [];
    for (let y = 0; y < end; y += step) positions.push(y);
    positions.push(end);
    const name = s.page + '-' + (s.step ? 'step' + s.step : 'shared' + s.shared);
    if (!fs.existsSync(dir)) {
      fs.mkdirSync(dir);
      fs.writeFileSync(path.join(dir, 'page.txt'),
        `bars ${p.top + p.topShadow} ${p.bottom + p.bottomShadow}\nscrollbar ${p.scrollbar}\n`);
    }
    for (const y of positions) {
      // A page that changes by itself (an animation, pictures fading in) is captured anew for
      // each sequence at the time its scrolling reaches the place.
      const file = path.join(dir, p.live ? `${name}-y${y}.png` : `y${y}.png`);
      if (taken.has(file)) continue;
      taken.add(file);
      await page.evaluate((y) => { window.scrollTo(0, y); window.setClock?.(y); }, y);
      await settle(page, p.settle ?? 50);
      const at = await page.evaluate(() => window.scrollY);
      if (at !== y) throw new Error(`${name}: scrolled to ${at}, not ${y}`);
      await page.screenshot({ path: file });
    }
    listing.push(`${name} ${s.page} ${p.live ? name + '-' : '-'} ${positions.join(' ')}`);
    if (!p.noTruth && !fs.existsSync(path.join(dir, 'truth.png'))) {
      await page.evaluate(() => { window.scrollTo(0, 0); window.setClock?.(0); });
      await page.setViewport({ width: W, height, deviceScaleFactor: 1 });
      await settle(page, 50);
      await page.screenshot({ path: path.join(dir, 'truth.png') });
    }
    await page.close();
    console.log(name, positions.join(' '));
  }
} finally {
  await browser.close();
  fs.rmSync(profile, { recursive: true, force: true });
}
fs.writeFileSync(path.join(out, 'sequences.txt'),
  '# name page prefix positions...\n' + listing.join('\n') + '\n');
// Chromium writes its PNGs quickly rather than small: optipng, where it is installed, makes
// the fixtures smaller without changing a pixel.
try {
  execFileSync('sh', ['-c', `command -v optipng >/dev/null && find "${out}" -name '*.png' -print0 | xargs -0 -P 8 -n 4 optipng -quiet -o2 -strip all`]);
} catch (e) {
  console.log('optipng not run:', e.message);
}
