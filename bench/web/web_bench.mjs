// celoview in the browser against the native build, figures printed beside
// their goals:
//   - the page module's size: wasm and glue under 400 KB, under 150 KB gzipped;
//   - decoding per frame, wasm under node against the native build on the
//     same files: within 2x;
//   - the first frame of a small file after the page's start, in headless
//     chromium: within 150 ms; beside it, a plain page showing that frame as
//     a PNG picture, measured the same way.
// usage: node bench/web/web_bench.mjs [--smoke] DECODE_BENCH
//   (DECODE_BENCH: the native decode_bench; the wasm one is build-web/bench/)
// --smoke: one short run of each, for the suite; its figures mean nothing.
import { execFileSync } from 'node:child_process';
import { readFileSync, writeFileSync } from 'node:fs';
import { gzipSync } from 'node:zlib';
import { join } from 'node:path';
import { serve, launch, fixtures, webDir, flitool } from '../../tests/web/support.mjs';

const args = process.argv.slice(2);
const smoke = args[0] === '--smoke';
if (smoke) args.shift();
const nativeDecoder = args[0];
if (!nativeDecoder) {
  console.error('usage: web_bench.mjs [--smoke] DECODE_BENCH');
  process.exit(2);
}
const verdict = (ok) => (smoke ? '' : ok ? '  ok' : '  MISSED');
const median = (xs) => [...xs].sort((a, b) => a - b)[xs.length >> 1];

// The page module.
const wasm = readFileSync(join(webDir, 'page/celoview.wasm'));
const glue = readFileSync(join(webDir, 'page/celoview.js'));
const total = wasm.length + glue.length;
const packed = gzipSync(Buffer.concat([wasm, glue]), { level: 9 }).length;
console.log(`page module: ${(total / 1024).toFixed(0)} KB (wasm ${(wasm.length / 1024).toFixed(0)} KB + glue ` +
  `${(glue.length / 1024).toFixed(0)} KB; goal < 400 KB)${verdict(total < 400 * 1024)}, gzipped ` +
  `${(packed / 1024).toFixed(0)} KB (goal < 150 KB)${verdict(packed < 150 * 1024)}`);

// Decoding per frame: the same program, native and wasm.
const dir = fixtures();
const seconds = smoke ? '0' : '2';
const perFrame = (command, prefix, file) => {
  const out = execFileSync(command, [...prefix, join(dir, file), seconds]).toString();
  const m = out.match(/ns_per_frame (\d+)/);
  if (!m) throw new Error(`${command}: ${out}`);
  return Number(m[1]);
};
for (const file of ['noise.fli', 'sample.fli']) {
  const rounds = smoke ? 1 : 3;
  const native = [], web = [];
  for (let i = 0; i < rounds; i++) {
    native.push(perFrame(nativeDecoder, [], file));
    web.push(perFrame(process.execPath, [join(webDir, 'bench/decode_bench.js')], file));
  }
  const ratio = median(web) / median(native);
  console.log(`decoding ${file}: native ${(median(native) / 1000).toFixed(1)} µs a frame, wasm ` +
    `${(median(web) / 1000).toFixed(1)} µs: ${ratio.toFixed(2)}x native (goal <= 2x)${verdict(ratio <= 2)}`);
}

// The first frame after the page's start, each load in a fresh profile (no
// cache), against a page showing frame 1 as a PNG picture.
execFileSync(flitool, ['frames', join(dir, 'own.fli'), join(dir, 'frames-own.fli')], { stdio: 'pipe' });
writeFileSync(join(dir, 'picture.html'), '<!doctype html><img src="frames-own.fli/frame-00001.png" ' +
  'onload="window.__first = performance.now()">');
const site = await serve();
const browser = await launch();
const firstPicture = async (path, watchCanvas) => {
  const context = await browser.createBrowserContext();
  const page = await context.newPage();
  if (watchCanvas) {
    await page.evaluateOnNewDocument(() => {
      window.__first = null;
      const put = CanvasRenderingContext2D.prototype.putImageData;
      CanvasRenderingContext2D.prototype.putImageData = function (...a) {
        if (window.__first === null) window.__first = performance.now();
        return put.apply(this, a);
      };
    });
  }
  await page.goto(site.url + path);
  await page.waitForFunction(() => window.__first != null);
  const t = await page.evaluate(() => window.__first);
  await context.close();
  return t;
};
const loads = smoke ? 1 : 7;
const ours = [], plain = [];
for (let i = 0; i < loads; i++) {
  ours.push(await firstPicture('?src=fixtures/own.fli', true));
  plain.push(await firstPicture('fixtures/picture.html', false));
}
await browser.close();
site.server.close();
const first = median(ours), reference = median(plain);
console.log(`first frame of own.fli: ${first.toFixed(0)} ms after the page's start (goal <= 150 ms)` +
  `${verdict(first <= 150)}; the frame as a PNG on a plain page: ${reference.toFixed(0)} ms ` +
  `(${(first / reference).toFixed(1)}x)`);
