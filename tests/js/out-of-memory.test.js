'use strict';
// Memory that runs out while a call copies its inputs, or while it builds
// the error for refused working memory, is a "Memory allocation error" like
// any other, never the end of the process; and working memory is weighed
// against the address-space limit with the kept pieces given back when
// that makes room. Each child's limit is lowered once it has mapped what it
// needs, to a little above that.
const test = require('node:test');
const assert = require('node:assert/strict');
const { spawn, spawnSync } = require('node:child_process');
const path = require('node:path');

const hasPrlimit = spawnSync('prlimit', ['--version']).status === 0;
const noPrlimit = process.platform === 'win32' ? 'Windows has no address-space limit' : !hasPrlimit && 'no prlimit command';
const ROOM = 96 << 20; // what the child may still map: enough to run, not to copy

function runChild() {
  return new Promise((resolve, reject) => {
    const child = spawn(process.execPath, [path.join(__dirname, 'support', 'out-of-memory-child.js')], {
      stdio: ['pipe', 'pipe', 'pipe'],
    });
    let stdout = '';
    let stderr = '';
    child.stderr.on('data', (chunk) => (stderr += chunk));
    child.stdout.on('data', (chunk) => {
      stdout += chunk;
      const ready = /^ready (\d+)\n/.exec(stdout);
      if (ready && !child.lowered) {
        child.lowered = true;
        const limit = Number(ready[1]) + ROOM;
        const set = spawnSync('prlimit', ['--pid', String(child.pid), `--as=${limit}`], { encoding: 'utf8' });
        if (set.status !== 0) reject(new Error(`prlimit failed: ${set.stderr}`));
        child.stdin.end('go\n');
      }
    });
    child.on('error', reject);
    child.on('close', (status, signal) => resolve({ status, signal, stdout, stderr }));
  });
}

test('a copy or an error that cannot get memory is "Memory allocation error", sync and async', { skip: noPrlimit }, async () => {
  const { status, signal, stdout, stderr } = await runChild();
  assert.equal(signal, null, `the child was killed: ${stderr}`);
  assert.equal(status, 0, stderr);
  assert.doesNotMatch(stderr, /fatal/);
  const results = JSON.parse(stdout.split('\n')[1]);
  const refused = ['Memory allocation error', 'GenericFailure'];
  for (const [label, result] of Object.entries(results)) {
    if (label.startsWith('afterwards')) {
      assert.deepEqual(result, ['ok'], label);
    } else if (label.endsWith('working memory') && !label.includes('Sync')) {
      // refused inside the queued task
      assert.deepEqual(result, ['rejected', ...refused], label);
    } else {
      // a copy at the call: thrown, as the call's other argument failures are
      assert.deepEqual(result, ['thrown', ...refused], label);
    }
  }
});

// Under qemu-user (scripts/cross/arm64-js-tests.sh) the limit lands on the emulator's
// process, whose own mappings (the translator, its code cache) count against
// it besides the add-on's, so the room measured here is not the room left.
// Under a sanitizer (scripts/ci/asan-addon.sh) a released piece stays in its
// quarantine on purpose, so it makes no room.
const emulated = process.env.FAST_ARGON2_EMULATED;
const sanitized = process.env.FAST_ARGON2_SANITIZED;
test('under an address-space limit, kept pieces make room; what never fits is refused; concurrent hashes settle', {
  skip:
    noPrlimit ||
    (emulated && `an address-space limit under ${emulated} also bounds the emulator`) ||
    (sanitized && `${sanitized}'s quarantine keeps released pieces`),
}, () => {
  const out = spawnSync(process.execPath, [path.join(__dirname, 'support', 'address-space-child.js')], { encoding: 'utf8', timeout: 60000 });
  assert.equal(out.signal, null, out.stderr);
  assert.equal(out.status, 0, out.stderr);
  const report = JSON.parse(out.stdout);
  const refused = { error: ['Memory allocation error', 'GenericFailure'] };
  assert.deepEqual(report.afterKept, { value: 32 }, 'the 300 MiB hash once the kept 200 MiB piece went back');
  assert.deepEqual(report.tooLarge, refused);
  for (const result of report.concurrent) {
    assert.ok(result.value === 32 || JSON.stringify(result) === JSON.stringify(refused), JSON.stringify(result));
  }
  assert.ok(report.concurrent.some((r) => r.value === 32), JSON.stringify(report.concurrent));
});
