'use strict';
// Inside a real memory cgroup of 1 GiB (a container's limit), working memory
// beyond the group's limit is refused with "Memory allocation error" instead
// of being granted and ending in the OOM killer: with other hashes granted
// and not yet touched, beside another process of the group, and for results
// the group cannot hold. Each test has a group of its own, nested under this
// process's. Needs root and either the cgroup v1 memory controller or
// systemd (cgroup v2); skipped elsewhere.
const test = require('node:test');
const assert = require('node:assert/strict');
const { spawnSync } = require('node:child_process');
const fs = require('node:fs');
const path = require('node:path');

const GROUP_BYTES = 1 << 30;
const child = path.join(__dirname, 'support', 'memory-cgroup-child.js');
const admissionChild = path.join(__dirname, 'support', 'memory-cgroup-admission-child.js');
const wasmChild = path.join(__dirname, 'support', 'memory-cgroup-wasm-child.js');
const wasmBuilt = fs.existsSync(path.join(__dirname, '..', '..', 'prebuilds', 'wasm32', 'fast_argon2.wasm'));

// The v1 memory hierarchy's directory of this process's own group, or undefined.
function ownV1MemoryGroup() {
  const line = fs
    .readFileSync('/proc/self/cgroup', 'utf8')
    .split('\n')
    .find((l) => l.split(':')[1]?.split(',').includes('memory'));
  const mount = fs
    .readFileSync('/proc/self/mountinfo', 'utf8')
    .split('\n')
    .map((l) => l.split(' '))
    .find((f) => f[f.indexOf('-') + 1] === 'cgroup' && f.at(-1).split(',').includes('memory'));
  if (!line || !mount) return undefined;
  const [mountRoot, mountPoint] = [mount[3], mount[4]];
  let own = line.slice(line.indexOf(':', line.indexOf(':') + 1) + 1);
  if (mountRoot !== '/' && own.startsWith(mountRoot)) own = own.slice(mountRoot.length);
  return path.join(mountPoint, own);
}

// A way to run a command in a fresh group of `bytes`, or the reason there is none.
function memoryGroup(name, bytes = GROUP_BYTES) {
  if (process.platform !== 'linux') return { reason: 'memory cgroups are Linux only' };
  if (process.getuid() !== 0) return { reason: 'creating a memory cgroup needs root' };
  const v1 = ownV1MemoryGroup();
  if (v1 && fs.existsSync(path.join(v1, 'memory.limit_in_bytes'))) {
    // Nested under our own group, so whatever limits that group keep holding.
    const dir = path.join(v1, `fast-argon2-test-${process.pid}-${name}`);
    try {
      fs.mkdirSync(dir);
      fs.writeFileSync(path.join(dir, 'memory.limit_in_bytes'), String(bytes));
    } catch (err) {
      fs.rmSync(dir, { force: true, recursive: false });
      return { reason: `cannot create a v1 memory cgroup: ${err.message}` };
    }
    try {
      fs.writeFileSync(path.join(dir, 'memory.memsw.limit_in_bytes'), String(bytes));
    } catch {
      // no swap accounting: nothing to bound
    }
    return {
      kind: `cgroup v1 ${dir}`,
      limitFile: path.join(dir, 'memory.limit_in_bytes'),
      run: (args, env) =>
        spawnSync('sh', ['-c', 'echo $$ > "$0/cgroup.procs" && exec "$@"', dir, ...args], { encoding: 'utf8', timeout: 120000, env: { ...process.env, ...env } }),
      cleanup: () => fs.rmdirSync(dir),
    };
  }
  const probe = spawnSync('systemd-run', ['--scope', '--quiet', '-p', `MemoryMax=${GROUP_BYTES}`, 'true'], { encoding: 'utf8' });
  if (probe.status === 0) {
    return {
      kind: 'systemd scope (cgroup v2)',
      run: (args, env) =>
        spawnSync('systemd-run', ['--scope', '--quiet', '-p', `MemoryMax=${bytes}`, '-p', 'MemorySwapMax=0', ...args], { encoding: 'utf8', timeout: 120000, env: { ...process.env, ...env } }),
      cleanup: () => {},
    };
  }
  return { reason: 'no cgroup v1 memory controller, and systemd-run cannot make a scope' };
}

// Under an emulator the pair's timing (the second starts once the first has
// touched its memory) and the emulator's own memory in the group do not hold.
const emulated = process.env.FAST_ARGON2_EMULATED;
const sanitized = process.env.FAST_ARGON2_SANITIZED;

// Whether groups can be made here; each test then makes its own.
const group = memoryGroup('probe');
group.cleanup?.();

function runInOwnGroup(name, args, env, bytes) {
  const own = memoryGroup(name, bytes);
  try {
    return { kind: own.kind, out: own.run(typeof args === 'function' ? args(own) : args, env) };
  } finally {
    own.cleanup();
  }
}

test('in a 1 GiB memory cgroup: hostile strings refused, four concurrent 600 MiB verifications settle, the process lives', { skip: group.reason }, () => {
  const { kind, out } = runInOwnGroup('verify', [process.execPath, child]);
  assert.equal(out.signal, null, `killed by ${out.signal} in ${kind}: ${out.stderr}`);
  assert.equal(out.status, 0, `exit ${out.status} in ${kind} (137 is the OOM killer): ${out.stderr}`);
  const report = JSON.parse(out.stdout);
  const refused = { error: ['Memory allocation error', 'GenericFailure'] };
  for (const result of [...report.hostileSync, ...report.hostileAsync]) assert.deepEqual(result, refused);
  // One fits in the group at a time; the others are refused, or run once it is done.
  for (const result of report.concurrent) assert.ok(result.value === true || JSON.stringify(result) === JSON.stringify(refused), JSON.stringify(result));
  assert.ok(report.concurrent.some((r) => r.value === true), JSON.stringify(report.concurrent));
  assert.deepEqual(report.afterwards, { value: true });
});

const refusedAtOnce = (r) => r.error?.[0] === 'Memory allocation error' && r.error[1] === 'GenericFailure' && r.ms < 1000;

test('in a 1 GiB memory cgroup: granted but untouched memory counts (the calls it does not fit wait for it), and results the group cannot hold are refused at once', { skip: group.reason }, () => {
  const { kind, out } = runInOwnGroup('four', [process.execPath, admissionChild, 'four'], { UV_THREADPOOL_SIZE: '4' });
  assert.equal(out.signal, null, `killed by ${out.signal} in ${kind}: ${out.stderr}`);
  assert.equal(out.status, 0, `exit ${out.status} in ${kind} (137 is the OOM killer): ${out.stderr}`);
  const report = JSON.parse(out.stdout);
  // 450 MiB held: two of the four fit beside it, the other two after them
  // (under a sanitizer, whose quarantine keeps what they give back, they may
  // find no room even then).
  for (const r of report.concurrent) assert.ok(r.value === 98 || (sanitized && refusedAtOnce({ ...r, ms: 0 })), JSON.stringify(r));
  // 2^31 and 2^32 - 1 bytes of raw hash, and the 5.7 GB string of the latter.
  for (const r of report.results) assert.ok(refusedAtOnce(r), JSON.stringify(r));
});

test("in a 1 GiB memory cgroup: a second process's 600 MiB hash sees the group's use and is refused", {
  skip: group.reason || (emulated && `the pair's timing and memory are the emulator's under ${emulated}`),
}, () => {
  const { kind, out } = runInOwnGroup('pair', [process.execPath, admissionChild, 'pair']);
  assert.equal(out.status, 0, `exit ${out.status} in ${kind}: ${out.stderr}`);
  const { first, second } = JSON.parse(out.stdout);
  assert.ok(second, `the first never touched its memory, so no second started: ${out.stdout}`);
  for (const p of [first, second]) assert.equal(p.signal, null, `killed in ${kind}: ${out.stdout}`);
  assert.equal(first.result.value, 98, JSON.stringify(first));
  assert.ok(refusedAtOnce(second.result), JSON.stringify(second));
});

// A group of 512 MiB: the pool `info --memory-cost 65536` suggests there runs
// twice its size in 64 MiB hashes, every one admitted. Sized by the whole
// limit and the processors alone, as it once was, 15 threads would ask for
// 960 MiB and most of those hashes would be refused.
test('in a 512 MiB memory cgroup: the pool info suggests for 64 MiB hashes runs them all', {
  skip: group.reason || (sanitized && `${sanitized}'s quarantine keeps the memory each hash gives back`),
}, () => {
  const own = memoryGroup('pool', 512 * 2 ** 20);
  try {
    const cli = path.join(__dirname, '..', '..', 'lib', 'cli.js');
    const sized = own.run([process.execPath, cli, 'info', '--json', '--memory-cost', '65536']);
    assert.equal(sized.status, 0, `${own.kind}: ${sized.stderr}`);
    const { workerPool, memory } = JSON.parse(sized.stdout);
    assert.ok(memory.roomBytes < 512 * 2 ** 20, `the room is what the group has left: ${memory.roomBytes}`);
    const hashes = `
      const { hash } = require(${JSON.stringify(path.join(__dirname, '..', '..', 'lib', 'index.js'))});
      const n = 2 * Number(process.env.UV_THREADPOOL_SIZE);
      Promise.allSettled(Array.from({ length: n }, () => hash('pw', { memoryCost: 65536, timeCost: 1 })))
        .then((all) => console.log(JSON.stringify(all.map((r) => r.reason?.message ?? 'ok'))));`;
    const out = own.run([process.execPath, '-e', hashes], { UV_THREADPOOL_SIZE: String(workerPool.suggested) });
    assert.equal(out.status, 0, `exit ${out.status} in ${own.kind}: ${out.stderr}`);
    assert.deepEqual(JSON.parse(out.stdout), Array(2 * workerPool.suggested).fill('ok'), `a pool of ${workerPool.suggested} in ${own.kind}`);
  } finally {
    own.cleanup();
  }
});

test('in a 1 GiB memory cgroup: processes started together take turns, none is killed (2 x 600 MiB, 3 x 400 MiB)', {
  skip: group.reason || (emulated && `the emulator's own memory in the group under ${emulated}`),
}, () => {
  for (const [count, mib] of [[2, 600], [3, 400]]) {
    const { kind, out } = runInOwnGroup(`turns-${count}`, [process.execPath, admissionChild, 'turns', String(count), String(mib)]);
    assert.equal(out.status, 0, `exit ${out.status} in ${kind}: ${out.stderr}`);
    const { processes } = JSON.parse(out.stdout);
    for (const p of processes) assert.equal(p.signal, null, `${count} x ${mib} MiB: killed in ${kind}: ${out.stdout}`);
    // The first to take its turn fits; the others fit beside it or are refused.
    assert.ok(processes.some((p) => p.result.value === 98), `${count} x ${mib} MiB: ${out.stdout}`);
    for (const p of processes) assert.ok(p.result.value === 98 || refusedAtOnce(p.result), JSON.stringify(p));
  }
});

test('in a 512 MiB memory cgroup on a pool of 16: a burst of 64 x 64 MiB all finish by waiting, a waiting call is withdrawn by its signal, a synchronous 300 MiB one is refused at once and an asynchronous one waits', {
  skip: group.reason || (emulated && `the emulator's own memory in the group under ${emulated}`) ||
    (sanitized && `${sanitized}'s quarantine keeps the memory the burst gives back`),
}, () => {
  const { kind, out } = runInOwnGroup('burst', [process.execPath, admissionChild, 'burst'], { UV_THREADPOOL_SIZE: '16' }, 512 << 20);
  assert.equal(out.signal, null, `killed by ${out.signal} in ${kind}: ${out.stderr}`);
  assert.equal(out.status, 0, `exit ${out.status} in ${kind}: ${out.stderr}`);
  const { hashes, withdrawn, sync, late } = JSON.parse(out.stdout);
  for (const r of hashes) assert.deepEqual(r, { value: 97 }); // the encoded string's length
  assert.deepEqual(withdrawn.error, ['AbortError', 'Cancelled']);
  assert.ok(refusedAtOnce(sync), JSON.stringify(sync));
  assert.deepEqual(late, { value: 98 });
});

const hasFlock = spawnSync('flock', ['--version']).status === 0;
test('in a 1 GiB memory cgroup: a turn another holds for good is gone without after a bounded wait', {
  skip: group.reason || (!group.limitFile && 'the limit file of a systemd scope is not ours to name') || (!hasFlock && 'no flock command'),
}, () => {
  // The shell holds the group's turn until the hash is done; the hash has to go without it.
  const holdingTheTurn = (own) => ['sh', '-c', 'exec 9<"$0" && flock 9 && exec "$@"', own.limitFile, process.execPath, admissionChild, 'one', '64'];
  const { kind, out } = runInOwnGroup('stuck', holdingTheTurn);
  assert.equal(out.status, 0, `exit ${out.status} in ${kind}: ${out.stderr}`);
  assert.deepEqual(JSON.parse(out.stdout), { value: 97 });
});

test('in a 1 GiB memory cgroup: the WebAssembly build refuses a 1.5 GiB stored string at once, and runs what fits', {
  skip: group.reason || (!wasmBuilt && 'no WebAssembly build: node scripts/build-wasm.js'),
}, () => {
  const { kind, out } = runInOwnGroup('wasm', [process.execPath, wasmChild]);
  assert.equal(out.signal, null, `killed by ${out.signal} in ${kind}: ${out.stderr}`);
  assert.equal(out.status, 0, `exit ${out.status} in ${kind} (137 is the OOM killer): ${out.stderr}`);
  const report = JSON.parse(out.stdout);
  assert.equal(report.refused.length, 4);
  for (const r of report.refused) assert.ok(refusedAtOnce(r), JSON.stringify(r));
  for (const r of report.fits) assert.equal(r.value, 32, JSON.stringify(report.fits));
});
