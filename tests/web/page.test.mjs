// The page and <celo-player> in headless chromium: the canvas holds exactly
// the pixels `flitool frames` writes, frame by frame and round the ring
// frame; the buttons, keys and properties work; files come in by the
// button, a drop and the address; a bad file shows celoview's own message
// and the page goes on.
import { test, describe, before, after } from 'node:test';
import assert from 'node:assert/strict';
import { execFileSync } from 'node:child_process';
import { writeFileSync, readFileSync } from 'node:fs';
import { join } from 'node:path';
import { serve, launch, fixtures, expectedFrames, canvasRgb, firstDifference, celoview } from './support.mjs';

let site, browser;
before(async () => {
  site = await serve();
  browser = await launch();
});
after(async () => {
  await browser?.close();
  site?.server.close();
});

async function openPage(query = '', viewport = { width: 1200, height: 900 }) {
  const page = await browser.newPage();
  await page.setViewport(viewport);
  const errors = [];
  page.on('pageerror', (e) => errors.push(e.message));
  page.errors = errors;
  await page.goto(site.url + query);
  await page.waitForFunction(() => customElements.get('celo-player'));
  return page;
}

const state = (page) => page.$eval('celo-player', (el) => ({
  frame: el.frame, frameCount: el.frameCount, playing: el.playing, speed: el.speed, message: el.message,
  shown: el.shadowRoot.querySelector('.message').textContent,
  canvasShown: !el.shadowRoot.querySelector('canvas').hidden,
}));

async function loadPaused(page, name) {
  await page.$eval('celo-player', async (el, url) => {
    el.removeAttribute('autoplay');
    await el.load(url);
  }, `fixtures/${name}`);
}

const step = (page, n) => page.$eval('celo-player', (el, k) => el.step(k), n);

async function expectPicture(page, expected, what) {
  const got = await canvasRgb(page);
  const diff = firstDifference(got, expected);
  assert.equal(diff, null, `${what}: ${diff}`);
}

// What the native player prints for a file it refuses (headless, no keys).
function nativeMessage(name) {
  const dir = fixtures();
  writeFileSync(join(dir, 'empty.script'), '');
  try {
    return execFileSync(celoview, ['--script', 'empty.script', name], { cwd: dir }).toString().trim();
  } catch (e) {
    return e.stdout.toString().trim();
  }
}

describe('the canvas holds the frames flitool writes', () => {
  // name, the file whose frames it shows, the frames it plays before it stops
  const cases = [
    ['own.fli', 'own.fli', 5],
    ['noise.fli', 'noise.fli', 4],
    ['sample.fli', 'sample.fli', 280],
    ['lax.fli', 'lax.fli', 2],       // packets past their line's end, a chunk of odd size
    ['small.flc', 'small.flc', 6],   // FLC of 64 x 48, 320 x 200 and 640 x 480: every chunk kind
    ['screen.flc', 'screen.flc', 6],
    ['large.flc', 'large.flc', 6],
    ['damaged.fli', 'own.fli', 3],   // own.fli cut inside its fourth frame
  ];
  for (const [name, source, last] of cases) {
    test(name, async () => {
      const frames = expectedFrames(source);
      const page = await openPage();
      await loadPaused(page, name);
      let s = await state(page);
      assert.equal(s.frame, 1);
      assert.equal(s.playing, false);
      await expectPicture(page, frames[0], 'frame 1');
      assert.equal(await step(page, 1), 2);
      await expectPicture(page, frames[1], 'frame 2');
      assert.equal(await step(page, last - 2), last);
      await expectPicture(page, frames[last - 1], `frame ${last}`);
      await step(page, 1);
      s = await state(page);
      if (name === 'damaged.fli') {
        // The fourth frame cannot be read: the player stops there, as
        // celoview does, saying nothing, the third frame still shown.
        assert.equal(s.playing, false);
        assert.equal(s.frame, 3);
        assert.equal(s.message, '');
        await expectPicture(page, frames[2], 'after the damaged frame');
      } else {
        assert.equal(s.frame, 1, 'the ring frame leads back to frame 1');
        await expectPicture(page, frames[0], 'the ring frame');
        assert.equal(await step(page, -1), last, 'a step back goes round the loop');
        await expectPicture(page, frames[last - 1], 'a step back from frame 1');
      }
      assert.deepEqual(page.errors, []);
      await page.close();
    });
  }
});

describe('playing', () => {
  test('buttons and keys pause, step and change the speed; the status follows', async () => {
    const page = await openPage('?src=fixtures/own.fli');
    await page.waitForFunction(() => document.getElementById('player').frame > 0);
    // Playing: the frames move on.
    const first = (await state(page)).frame;
    await page.waitForFunction((f) => document.getElementById('player').frame !== f, { timeout: 5000 }, first);
    assert.equal((await state(page)).playing, true);
    assert.equal((await state(page)).speed, 3);

    await page.click('#pause');
    await page.waitForFunction(() => !document.getElementById('player').playing);
    const held = (await state(page)).frame;
    await new Promise((r) => setTimeout(r, 400));
    assert.equal((await state(page)).frame, held, 'paused, the frame stays');
    assert.equal(await page.$eval('#pause', (b) => b.textContent), 'Play');

    await page.click('#step');
    await page.waitForFunction((f) => document.getElementById('player').frame === f % 5 + 1, {}, held);
    assert.equal((await state(page)).playing, false, 'a step leaves it paused');
    const frames = expectedFrames('own.fli');
    await expectPicture(page, frames[(await state(page)).frame - 1], 'after the step button');
    assert.match(await page.$eval('#status', (e) => e.textContent), /^frame \d \/ 5 · speed 3 /);

    // The keys act while it plays, as celoview's do.
    await page.focus('celo-player');
    await page.keyboard.press('Space');
    await page.waitForFunction(() => document.getElementById('player').playing);
    await page.keyboard.press('ArrowUp');
    await page.waitForFunction(() => document.getElementById('player').speed === 2);
    await page.keyboard.press('ArrowDown');
    await page.keyboard.press('ArrowDown');
    await page.waitForFunction(() => document.getElementById('player').speed === 4);
    await page.click('#faster');
    assert.equal((await state(page)).speed, 3);
    await page.click('#slower');
    assert.equal((await state(page)).speed, 4);
    await page.keyboard.press('Space');
    await page.waitForFunction(() => !document.getElementById('player').playing);
    // Right: one frame on, paused.
    const before = (await state(page)).frame;
    await page.keyboard.press('ArrowRight');
    await page.waitForFunction((f) => document.getElementById('player').frame === f % 5 + 1, {}, before);
    assert.deepEqual(page.errors, []);
    await page.close();
  });

  test('a frame event comes with every picture', async () => {
    const page = await openPage();
    const seen = await page.$eval('celo-player', async (el) => {
      const got = [];
      el.addEventListener('frame', (e) => got.push([e.detail.frame, e.detail.frameCount]));
      el.removeAttribute('autoplay');
      await el.load('fixtures/own.fli');
      await el.step(6);
      return got;
    });
    assert.deepEqual(seen, [[1, 5], [2, 5], [3, 5], [4, 5], [5, 5], [1, 5], [2, 5]]);
    await page.close();
  });

  test('without loop it plays once through and ends; play() starts it again', async () => {
    const page = await openPage();
    const result = await page.$eval('celo-player', async (el) => {
      el.removeAttribute('loop');
      el.speed = 0;
      const ended = new Promise((resolve) => el.addEventListener('ended', (e) => resolve(e.detail), { once: true }));
      const frames = [];
      el.addEventListener('frame', (e) => frames.push(e.detail.frame));
      await el.load('fixtures/own.fli');
      const detail = await ended;
      const shown = [...frames];
      const after = [el.playing, el.frame];
      el.play();
      await new Promise((resolve) => el.addEventListener('frame', resolve, { once: true }));
      return { detail, shown, after, again: el.playing };
    });
    // celoview /r=1 from memory: one pass of the five frames.
    assert.deepEqual(result.shown, [1, 2, 3, 4, 5]);
    assert.deepEqual(result.detail, { status: 0, message: '' });
    assert.deepEqual(result.after, [false, 5]);
    assert.equal(result.again, true);
    await page.close();
  });

  test('the picture keeps its shape: pixels 5 by 6, or square', async () => {
    const page = await openPage('?src=fixtures/own.fli', { width: 1700, height: 1400 });
    await page.waitForFunction(() => document.getElementById('player').frame > 0);
    const size = () => page.$eval('celo-player', (el) => {
      const r = el.shadowRoot.querySelector('canvas').getBoundingClientRect();
      return [r.width, r.height];
    });
    assert.deepEqual(await size(), [1600, 1200]);
    await page.click('#square');
    await page.waitForFunction(() => document.getElementById('player').square);
    assert.deepEqual(await size(), [1600, 1000]);
    await page.close();
  });
});

describe('files from outside', () => {
  test('a file dropped onto the page plays', async () => {
    const page = await openPage('?src=fixtures/own.fli');
    await page.waitForFunction(() => document.getElementById('player').frameCount === 5);
    await page.evaluate(async () => {
      const bytes = await (await fetch('fixtures/noise.fli')).arrayBuffer();
      const data = new DataTransfer();
      data.items.add(new File([bytes], 'noise.fli'));
      document.body.dispatchEvent(new DragEvent('drop', { dataTransfer: data, bubbles: true, cancelable: true }));
    });
    await page.waitForFunction(() => document.getElementById('player').frameCount === 4 &&
                                     document.getElementById('player').frame > 0);
    await page.click('#pause');
    await page.waitForFunction(() => !document.getElementById('player').playing);
    const s = await state(page);
    await expectPicture(page, expectedFrames('noise.fli')[s.frame - 1], `dropped file, frame ${s.frame}`);
    await page.close();
  });

  test('a file chosen with the button plays', async () => {
    const page = await openPage();
    const input = await page.$('#file');
    await input.uploadFile(join(fixtures(), 'sample.fli'));
    await page.waitForFunction(() => document.getElementById('player').frameCount === 280);
    assert.equal((await state(page)).playing, true);
    await page.close();
  });

  test("a bad file shows celoview's message, and the page goes on", async () => {
    for (const [name, query] of [['bad.fli', 'fixtures/bad.fli'], ['missing.fli', 'fixtures/missing.fli']]) {
      const page = await openPage(`?src=${query}`);
      await page.waitForFunction(() => document.getElementById('player').message !== '');
      const s = await state(page);
      const native = nativeMessage(name);
      assert.match(native, /^ERROR - /);
      assert.equal(s.message, native);
      assert.equal(s.shown, native, 'the element shows it');
      assert.equal(s.canvasShown, false, 'in place of a picture');
      assert.equal(s.frameCount, 0);
      await page.$eval('celo-player', (el) => el.load('fixtures/own.fli'));
      const after = await state(page);
      assert.equal(after.frameCount, 5);
      assert.equal(after.message, '');
      assert.equal(after.canvasShown, true);
      assert.deepEqual(page.errors, []);
      await page.close();
    }
  });

  test("a file of another site is refused", async () => {
    const page = await openPage();
    const other = site.url.replace('127.0.0.1', 'localhost') + 'fixtures/own.fli';
    await page.$eval('celo-player', (el, url) => el.load(url), other);
    const s = await state(page);
    assert.match(s.message, /another site/);
    assert.equal(s.frameCount, 0);
    await page.close();
  });

  test('the page asks nothing of any other site', async () => {
    const page = await browser.newPage();
    const asked = [];
    page.on('request', (r) => asked.push(r.url()));
    await page.goto(`${site.url}?src=fixtures/own.fli`);
    await page.waitForFunction(() => document.getElementById('player').frame > 0);
    assert.ok(asked.length >= 6, `the page's files: ${asked.join(' ')}`);
    assert.deepEqual(asked.filter((u) => !u.startsWith(site.url) && !u.startsWith('data:')), []);
    await page.close();
  });

  test('load() takes bytes', async () => {
    const page = await openPage();
    const count = await page.$eval('celo-player', async (el) => {
      const bytes = new Uint8Array(await (await fetch('fixtures/noise.fli')).arrayBuffer());
      await el.load(bytes, 'n.fli');
      return el.frameCount;
    });
    assert.equal(count, 4);
    await page.close();
  });
});
