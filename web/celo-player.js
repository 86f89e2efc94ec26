// <celo-player>: celoview in a web page. The player's own start-up and
// loops run in the module beside this file (celoview.js and its wasm);
// this element gives it a canvas, the keys and a file.
//
//   <script type="module" src="celo-player.js"></script>
//   <celo-player src="walk.fli" autoplay loop></celo-player>
//
// Properties: frame (1 .. frameCount, the frame shown), frameCount, playing,
// speed (the delay between frames in 70ths of a second, settable), square
// (square pixels instead of the 320 x 200 picture's 4:3), message (what the
// player said about a file it refused). Methods: play(), pause(), step(n),
// load(url or bytes[, name]). Events: "frame" (detail: frame, frameCount)
// at every picture, "ended" when the player stops (detail: status, message).
import CeloView from './celoview.js';

const KEY = { space: 32, esc: 27, up: 256 + 72, down: 256 + 80 };

// A name the player may be given: the last part of a path, nothing that
// leaves the module's folder.
function fileName(text) {
  let name = String(text || '').split(/[\\/]/).pop().split(/[?#]/)[0];
  try { name = decodeURIComponent(name); } catch { /* kept as it is */ }
  name = name.replace(/[\u0000-\u001f/]/g, '');
  return name === '' || name === '.' || name === '..' ? 'animation.fli' : name;
}

// Whole device pixels for every picture pixel where the room allows: the
// 320 x 200 picture with pixels 5 wide by 6 tall (the 4:3 screen it was
// made for) or a near shape of whole pixels, else square ones; smaller than
// the picture itself, a smooth fit in the same shape.
export function pixelScale(w, h, roomW, roomH, square) {
  const shapes = [];
  if (!square && w === 320 && h === 200) {
    for (let k = 8; k >= 1; k--) shapes.push([5 * k, 6 * k]);
    shapes.push([4, 5]);
  } else {
    for (let k = 16; k >= 1; k--) shapes.push([k, k]);
  }
  for (const [px, py] of shapes) if (px * w <= roomW && py * h <= roomH) return { px, py, whole: true };
  const [px, py] = square || w !== 320 || h !== 200 ? [1, 1] : [5, 6];
  const f = Math.min(roomW / (px * w), roomH / (py * h));
  return { px: px * f, py: py * f, whole: false };
}

const STYLE = `
  :host { display: block; position: relative; outline: none; }
  canvas { display: block; margin: 0 auto; image-rendering: pixelated; background: #000; }
  canvas[hidden] { display: none; }
  .message { white-space: pre-wrap; font: 14px monospace; color: #f66; background: #000; padding: 1em; }
  .message:empty { display: none; }
`;

class CeloPlayer extends HTMLElement {
  static get observedAttributes() { return ['src', 'square']; }

  constructor() {
    super();
    const root = this.attachShadow({ mode: 'open' });
    root.innerHTML = `<style>${STYLE}</style><canvas width="320" height="200"></canvas><div class="message"></div>`;
    this._canvas = root.querySelector('canvas');
    this._context = this._canvas.getContext('2d');
    this._messageBox = root.querySelector('.message');
    this._module = null;       // the player's module, made at the first load
    this._run = null;          // the promise of the run that plays now
    this._pictures = 0;        // pictures shown in this run
    this._waiters = [];        // steps waiting for a picture count
    this._output = [];         // what the player printed in this run
    this._message = '';
    this._file = null;         // the name the current file plays under
    this._loadCount = 0;
    this.tabIndex = this.tabIndex >= 0 ? this.tabIndex : 0;
    this.addEventListener('keydown', (e) => this._key(e));
    this._resize = new ResizeObserver(() => this._fit());
  }

  connectedCallback() {
    this._resize.observe(this);
    window.addEventListener('resize', this._onWindowResize = () => this._fit());
    this._fit();
  }

  disconnectedCallback() {
    this._resize.disconnect();
    window.removeEventListener('resize', this._onWindowResize);
    this._stop();
  }

  attributeChangedCallback(name, old, value) {
    if (name === 'src' && value && value !== old) this.load(value).catch(() => {});
    if (name === 'square') this._fit();
  }

  get src() { return this.getAttribute('src') || ''; }
  set src(value) { this.setAttribute('src', value); }
  get square() { return this.hasAttribute('square'); }
  set square(on) { this.toggleAttribute('square', !!on); }
  get message() { return this._message; }
  get frame() { return this._call('celo_frame'); }
  get frameCount() { return this._call('celo_frame_count'); }
  get playing() { return this._running() && !this._call('celo_paused'); }
  get speed() { return this._call('celo_speed'); }
  set speed(field) {
    if (this._running()) this._module._celo_set_speed(Math.round(Number(field)) || 0);
  }

  play() {
    if (this._running()) {
      if (this._call('celo_paused')) this._send(KEY.space);
    } else if (this._file) {
      this._start(false);
    }
  }

  pause() {
    if (this._running() && !this._call('celo_paused')) this._send(KEY.space);
  }

  // Shows n more pictures (n < 0: goes back that many, round the loop) and
  // pauses; resolves with the frame shown then.
  async step(n = 1) {
    n = Math.trunc(Number(n));
    if (!this._running() && this._file) await this._start(true, true);
    const count = this.frameCount;
    if (!this._running() || count === 0) return this.frame;
    if (n < 0) n = ((n % count) + count) % count;
    if (n === 0) {
      this.pause();
      return this.frame;
    }
    const target = this._pictures + n;
    const shown = new Promise((resolve) => this._waiters.push({ target, resolve }));
    this._module._celo_step(n);
    await Promise.race([shown, this._run]);
    return this.frame;
  }

  // Plays a file: a URL of the page's own origin, or bytes (an ArrayBuffer,
  // a typed array, a Blob or File). Resolves once its first picture is up
  // or the player has refused it (its message is then in the element).
  async load(source, name) {
    const ticket = ++this._loadCount;
    await this._stop();
    const module = await this._ensureModule();
    if (ticket !== this._loadCount) return;
    let bytes = null;
    if (typeof source === 'string' || source instanceof URL) {
      const url = new URL(source, document.baseURI);
      name = fileName(name || url.pathname);
      if (url.origin !== location.origin) {
        this._showMessage(`ERROR - '${name}' is on another site: only this page's own files are played`);
        return;
      }
      try {
        const response = await fetch(url);
        if (response.ok) bytes = new Uint8Array(await response.arrayBuffer());
      } catch { /* played as a file that is not there */ }
    } else if (source instanceof Blob) {
      name = fileName(name || source.name);
      bytes = new Uint8Array(await source.arrayBuffer());
    } else if (source instanceof ArrayBuffer || ArrayBuffer.isView(source)) {
      name = fileName(name);
      bytes = source instanceof ArrayBuffer ? new Uint8Array(source)
        : new Uint8Array(source.buffer, source.byteOffset, source.byteLength);
    } else {
      throw new TypeError('load() takes a URL or bytes');
    }
    if (ticket !== this._loadCount) return;
    const FS = module.FS;
    for (const old of FS.readdir('.')) if (old !== '.' && old !== '..') FS.unlink(old);
    // A file that could not be fetched is not there: the player says so.
    if (bytes) FS.writeFile(name, bytes);
    this._file = name;
    await this._start(!this.hasAttribute('autoplay'), true);
  }

  _ensureModule() {
    if (!this._module) {
      this._module = CeloView({
        print: (line) => this._output.push(line),
        printErr: (line) => this._output.push(line),
        celoOpen: () => {},
        celoPresent: (rgba, w, h) => this._present(rgba, w, h),
        celoPicture: (n) => this._picture(n),
      }).then((module) => {
        module.FS.mkdir('/play');
        module.FS.chdir('/play');
        this._module = module;
        return module;
      });
    }
    return Promise.resolve(this._module);
  }

  // Starts the player on the current file; with firstPicture, resolves when
  // it shows its first picture or ends.
  _start(paused, firstPicture = false) {
    const module = this._module;
    this._pictures = 0;
    this._output = [];
    this._showMessage('');
    const loop = this.hasAttribute('loop') ? 1 : 0;
    const first = new Promise((resolve) => this._waiters.push({ target: 1, resolve }));
    const run = module.ccall('celo_play', 'number', ['string', 'number', 'number'], [this._file, loop, paused ? 1 : 0],
      { async: true });
    this._run = Promise.resolve(run).then((status) => {
      if (this._run === thisRun) this._run = null;
      const text = this._output.join('\n').trim();
      if (text) this._showMessage(text);
      for (const w of this._waiters.splice(0)) w.resolve();
      this.dispatchEvent(new CustomEvent('ended', { detail: { status, message: text } }));
      return status;
    });
    const thisRun = this._run;
    return firstPicture ? Promise.race([first, this._run]) : Promise.resolve();
  }

  async _stop() {
    if (!this._run) return;
    const run = this._run;
    this._module._celo_stop();
    await run;
  }

  // The module's calls straight (ccall would wait for the suspended run).
  _running() { return !!(this._run && this._call('celo_running')); }
  _call(name) { return this._module && this._module.FS ? this._module['_' + name]() : 0; }
  _send(code) { this._module._celo_key(code); }

  _present(rgba, w, h) {
    this._canvas.hidden = false;
    if (this._canvas.width !== w || this._canvas.height !== h) {
      this._canvas.width = w;
      this._canvas.height = h;
      this._fit();
    }
    this._context.putImageData(new ImageData(new Uint8ClampedArray(rgba), w, h), 0, 0);
  }

  _picture(n) {
    this._pictures = n;
    // Told once the picture is on the canvas and the player waits again.
    queueMicrotask(() => {
      const due = this._waiters.filter((w) => w.target <= n);
      this._waiters = this._waiters.filter((w) => w.target > n);
      for (const w of due) w.resolve();
      this.dispatchEvent(new CustomEvent('frame', { detail: { frame: this.frame, frameCount: this.frameCount } }));
    });
  }

  // A refused file leaves no picture: the message takes the canvas's place.
  _showMessage(text) {
    this._message = text;
    this._messageBox.textContent = text;
    this._canvas.hidden = text !== '' && this._pictures === 0;
  }

  _key(e) {
    if (!this._running() && e.key !== ' ') return;
    const keys = { ' ': KEY.space, ArrowUp: KEY.up, ArrowDown: KEY.down, Escape: KEY.esc };
    if (e.key === 'ArrowRight') {
      this.step(1);
    } else if (e.key === ' ' && !this._running()) {
      this.play();
    } else if (keys[e.key] !== undefined) {
      this._send(keys[e.key]);
    } else {
      return;
    }
    e.preventDefault();
  }

  _fit() {
    const w = this._canvas.width, h = this._canvas.height;
    const dpr = window.devicePixelRatio || 1;
    const roomW = (this.clientWidth || w) * dpr;
    const roomH = Math.max(h, (window.innerHeight - 160)) * dpr;
    const { px, py } = pixelScale(w, h, roomW, roomH, this.square);
    this._canvas.style.width = `${(w * px) / dpr}px`;
    this._canvas.style.height = `${(h * py) / dpr}px`;
  }
}

customElements.define('celo-player', CeloPlayer);
export default CeloPlayer;
