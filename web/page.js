// The page around the player: a file from the button, a drop or the
// address, the buttons for the player's keys, and what it shows now.
import './celo-player.js';

const player = document.getElementById('player');
const status = document.getElementById('status');
const pauseButton = document.getElementById('pause');

function show() {
  if (!player.frameCount) {
    status.textContent = player.message ? 'not played' : 'no file';
  } else {
    const delay = Math.round((player.speed * 65 * 1000) / (18.2065 * 256));
    status.textContent = `frame ${player.frame} / ${player.frameCount} · speed ${player.speed} (${delay} ms a frame)` +
      (player.playing ? '' : ' · paused');
  }
  pauseButton.textContent = player.playing ? 'Pause' : 'Play';
}

player.addEventListener('frame', show);
player.addEventListener('ended', show);
// Each button gives the keys back to the player.
function button(id, action) {
  document.getElementById(id).addEventListener('click', async () => {
    await action();
    player.focus();
    show();
  });
}
button('pause', () => (player.playing ? player.pause() : player.play()));
button('slower', () => { player.speed = player.speed + 1; });
button('faster', () => { player.speed = Math.max(0, player.speed - 1); });
button('step', () => player.step(1));
document.getElementById('square').addEventListener('change', (e) => {
  player.square = e.target.checked;
  player.focus();
});
player.focus();
document.getElementById('file').addEventListener('change', (e) => {
  const file = e.target.files[0];
  if (file) player.load(file).then(show);
  e.target.value = '';
});

// A file dropped anywhere on the page.
const drop = document.getElementById('drop');
let dragging = 0;
document.addEventListener('dragenter', (e) => { e.preventDefault(); dragging++; drop.classList.add('on'); });
document.addEventListener('dragleave', () => { if (--dragging <= 0) { dragging = 0; drop.classList.remove('on'); } });
document.addEventListener('dragover', (e) => e.preventDefault());
document.addEventListener('drop', (e) => {
  e.preventDefault();
  dragging = 0;
  drop.classList.remove('on');
  const file = e.dataTransfer && e.dataTransfer.files[0];
  if (file) player.load(file).then(show);
});

// ?src=walk.fli: a file beside the page, or anywhere on its own site.
const src = new URLSearchParams(location.search).get('src');
if (src) player.load(src).then(show);
