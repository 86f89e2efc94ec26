// The wasm player under node (no browser) against the native celoview:
// the same pictures in the same order (the presentation log), the same
// output and exit status, from memory and from disk.
import { test } from 'node:test';
import assert from 'node:assert/strict';
import { spawnSync } from 'node:child_process';
import { readFileSync, writeFileSync, rmSync } from 'node:fs';
import { join } from 'node:path';
import { fixtures, webDir, celoview } from './support.mjs';

function run(command, args, log) {
  const dir = fixtures();
  rmSync(log, { force: true });
  const r = spawnSync(command, args, { cwd: dir, env: { ...process.env, CELO_PRESENT_LOG: log } });
  let presented = '';
  try { presented = readFileSync(log, 'utf8'); } catch { /* nothing shown */ }
  return { status: r.status, out: r.stdout.toString(), err: r.stderr.toString(), presented };
}

// [file, options, script]: no keys (one pass or two), or keys while it plays.
const KEYS = 'wait 30\nkey Up\nkey Up\nwait 20\nkey Space\nwait 40\nkey Space\nkey Down\nwait 30\nkey Esc\n';
const cases = [['sample.fli', [], KEYS], ['sample.fli', ['/d'], KEYS]];
for (const name of ['own.fli', 'noise.fli', 'lax.fli', 'small.flc', 'screen.flc', 'large.flc', 'damaged.fli', 'sample.fli', 'bad.fli', 'missing.fli'])
  for (const options of [['/r=2'], ['/r=2', '/d']]) cases.push([name, options, '']);

test('the wasm player shows what the native one shows', () => {
  const dir = fixtures();
  const wasm = join(webDir, 'node/celoview.js');
  for (const [name, options, script] of cases) {
    writeFileSync(join(dir, 'run.script'), script);
    const args = ['--script', 'run.script', ...options, name];
    const native = run(celoview, args, join(dir, 'native.log'));
    const web = run(process.execPath, [wasm, ...args], join(dir, 'wasm.log'));
    const what = `${name} ${options.join(' ')}${script ? ' with keys' : ''}`;
    assert.equal(web.status, native.status, `${what}: exit status`);
    assert.equal(web.out, native.out, `${what}: output`);
    assert.equal(web.presented, native.presented, `${what}: pictures shown`);
    if (!['damaged.fli', 'bad.fli', 'missing.fli'].includes(name)) assert.notEqual(native.presented, '', `${what}: shows pictures`);
  }
});
