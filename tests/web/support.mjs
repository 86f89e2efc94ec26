// What the web tests share: the fixtures and the frames flitool writes of
// them, a static server on 127.0.0.1 for the page, chromium through
// puppeteer-core, and the canvas read back as RGB.
import { execFileSync } from 'node:child_process';
import { mkdtempSync, readFileSync, rmSync, existsSync, copyFileSync, statSync, readdirSync } from 'node:fs';
import { createServer } from 'node:http';
import { tmpdir } from 'node:os';
import { join, extname, normalize } from 'node:path';
import puppeteer from 'puppeteer-core';

const here = new URL('.', import.meta.url).pathname;
export const webDir = process.env.CELO_WEB_DIR || join(here, '../../build-web');
export const buildDir = join(here, '../../build');
export const flitool = process.env.CELO_FLITOOL || join(buildDir, 'flitool');
export const celoview = process.env.CELO_CELOVIEW || join(buildDir, 'celoview');
const maker = process.env.CELO_FIXTURE_MAKER || join(buildDir, 'tests/web/make_web_fixtures');
const sample = process.env.CELO_SAMPLE || join(buildDir, 'sample.fli');

// A folder of fixtures, made once for the process: own.fli, noise.fli,
// damaged.fli, bad.fli (make_web_fixtures.cpp) and sample.fli (the build's).
let fixtureDir = null;
export function fixtures() {
  if (!fixtureDir) {
    fixtureDir = mkdtempSync(join(tmpdir(), 'celo-web-'));
    execFileSync(maker, [fixtureDir]);
    copyFileSync(sample, join(fixtureDir, 'sample.fli'));
    process.on('exit', () => rmSync(fixtureDir, { recursive: true, force: true }));
  }
  return fixtureDir;
}

// Raw RGB of a PNG, read by ImageMagick.
export function pngRgb(path) {
  return execFileSync('convert', [path, '-depth', '8', 'rgb:-'], { maxBuffer: 1 << 26 });
}

// The frames `flitool frames` writes of a fixture, as RGB, frame 1 first.
const framesOf = new Map();
export function expectedFrames(name) {
  if (!framesOf.has(name)) {
    const out = join(fixtures(), `frames-${name}`);
    execFileSync(flitool, ['frames', join(fixtures(), name), out], { stdio: 'pipe' });
    const files = readdirSync(out).filter((f) => f.endsWith('.png')).sort();
    framesOf.set(name, files.map((f) => pngRgb(join(out, f))));
  }
  return framesOf.get(name);
}

const TYPES = { '.html': 'text/html', '.js': 'text/javascript', '.mjs': 'text/javascript', '.css': 'text/css',
  '.wasm': 'application/wasm', '.fli': 'application/octet-stream', '.flc': 'application/octet-stream' };

// The page (build-web/page) at /, the fixtures at /fixtures/, on a free port.
export async function serve() {
  const roots = { '/fixtures/': fixtures(), '/': join(webDir, 'page') };
  const server = createServer((req, res) => {
    const path = decodeURIComponent(new URL(req.url, 'http://x').pathname);
    const prefix = Object.keys(roots).find((p) => path.startsWith(p));
    const file = normalize(join(roots[prefix], path.slice(prefix.length) || 'index.html'));
    if (!file.startsWith(roots[prefix]) || !existsSync(file) || !statSync(file).isFile()) {
      res.writeHead(404).end('not found');
      return;
    }
    res.writeHead(200, { 'Content-Type': TYPES[extname(file)] || 'application/octet-stream' });
    res.end(readFileSync(file));
  });
  await new Promise((resolve) => server.listen(0, '127.0.0.1', resolve));
  return { server, url: `http://127.0.0.1:${server.address().port}/` };
}

export function launch() {
  return puppeteer.launch({
    executablePath: process.env.CELO_CHROMIUM || '/usr/bin/chromium',
    headless: true,
    args: ['--no-sandbox', '--disable-gpu', '--mute-audio'],
  });
}

// The element's canvas as RGB (its alpha is always opaque).
export async function canvasRgb(page, selector = 'celo-player') {
  const b64 = await page.$eval(selector, (el) => {
    const c = el.shadowRoot.querySelector('canvas');
    const data = c.getContext('2d').getImageData(0, 0, c.width, c.height).data;
    const rgb = new Uint8Array((data.length / 4) * 3);
    for (let i = 0, o = 0; i < data.length; i += 4) {
      rgb[o++] = data[i]; rgb[o++] = data[i + 1]; rgb[o++] = data[i + 2];
    }
    let s = '';
    for (let i = 0; i < rgb.length; i += 0x8000) s += String.fromCharCode(...rgb.subarray(i, i + 0x8000));
    return btoa(s);
  });
  return Buffer.from(b64, 'base64');
}

// Where two RGB pictures first differ, for a readable failure.
export function firstDifference(a, b, width = 320) {
  if (a.length !== b.length) return `sizes ${a.length} and ${b.length}`;
  for (let i = 0; i < a.length; i++)
    if (a[i] !== b[i]) return `pixel (${(i / 3 | 0) % width}, ${(i / 3 / width) | 0}): ${a[i]} against ${b[i]}`;
  return null;
}
