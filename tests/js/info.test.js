'use strict';
// helpers.info(): what the add-on sees, read by the add-on's own rules. The
// cgroup fixtures are the ones the C++ tests read, with the same answers.
const test = require('node:test');
const assert = require('node:assert/strict');
const fs = require('node:fs');
const os = require('node:os');
const path = require('node:path');
const { spawnSync } = require('node:child_process');
const { readInfo, memoryReading } = require('../../lib/info.js');
const { info } = require('fast-argon2/helpers');

const fixture = (name) => path.join(__dirname, '..', 'fixtures', 'cgroup', name);
const MiB = 2 ** 20;

test('the cgroup CPU quota and memory limit read from each fixture root', { skip: process.platform !== 'linux' && 'cgroups are Linux only' }, () => {
  const rows = [
    // [root, CPU quota, memory limit]
    ['v2-group', 2, null],
    ['v2-ancestor', 3, null],
    ['v2-max', null, null],
    ['v1', 2, null],
    ['v1-period-zero', null, null],
    ['v1-container-root', 3, null],
    ['hybrid', 2, null],
    ['odd-path', 2, null],
    ['unreadable', 4, null],
    ['missing-mount', null, null],
    ['escape', null, null],
    ['no-such-root', null, null],
    ['memory-v2-group', null, 1024 * MiB],
    ['memory-v2-ancestor', null, 512 * MiB],
    ['memory-v2-max', null, null],
    ['memory-v1', null, 768 * MiB],
    ['memory-v1-unlimited', null, null],
    ['memory-v1-container-root', null, 256 * MiB],
    ['memory-hybrid', null, 1024 * MiB],
  ];
  for (const [root, quota, limit] of rows) {
    const seen = readInfo({ root: fixture(root) });
    assert.equal(seen.processors.cgroupQuota, quota, `${root} CPU quota`);
    assert.equal(seen.processors.available, Math.min(seen.processors.affinity, quota ?? Infinity), root);
    assert.equal(seen.memory.cgroupBytes, limit, `${root} memory limit`);
    assert.equal(seen.memory.tightestBytes, Math.min(seen.memory.physicalBytes, limit ?? Infinity), root);
  }
});

// What the WebAssembly build is given: the limit and the room of the same
// groups as the add-on's own reading (the rows of its CgroupMemoryRoom test),
// MemAvailable, and this process's RAM and resident set.
test('the memory reading for the WebAssembly build: limit and room over the groups, MemAvailable', { skip: process.platform !== 'linux' && 'cgroups are Linux only' }, () => {
  const v2 = '0::/a/b\n';
  const v1 = '4:memory:/job\n0::/\n';
  const rows = [
    [{ 'proc/self/cgroup': v2, 'sys/fs/cgroup/a/memory.max': '1073741824\n', 'sys/fs/cgroup/a/memory.current': '734003200\n',
      'sys/fs/cgroup/a/memory.stat': 'anon 629145600\ninactive_file 104857600\n', 'sys/fs/cgroup/a/b/memory.max': 'max\n',
      'sys/fs/cgroup/a/b/memory.current': '734003200\n' }, 1024 * MiB, 424 * MiB, "the parent's limit less its use less inactive file pages"],
    [{ 'proc/self/cgroup': v2, 'sys/fs/cgroup/a/memory.max': '1073741824\n', 'sys/fs/cgroup/a/memory.current': '734003200\n',
      'sys/fs/cgroup/a/b/memory.max': '536870912\n', 'sys/fs/cgroup/a/b/memory.current': '314572800\n' }, 512 * MiB, 212 * MiB, "the group's own is the least"],
    [{ 'proc/self/cgroup': v2, 'sys/fs/cgroup/a/b/memory.max': '536870912\n', 'sys/fs/cgroup/a/b/memory.current': '600000000\n' }, 512 * MiB, 0, 'past its limit'],
    [{ 'proc/self/cgroup': v2, 'sys/fs/cgroup/a/b/memory.max': '536870912\n' }, 512 * MiB, null, 'a use that cannot be read'],
    [{ 'proc/self/cgroup': v2, 'sys/fs/cgroup/a/b/memory.max': 'max\n', 'sys/fs/cgroup/a/b/memory.current': '314572800\n' }, null, null, 'use without a limit'],
    [{ 'proc/self/cgroup': v1, 'sys/fs/cgroup/memory/job/memory.limit_in_bytes': '1073741824\n', 'sys/fs/cgroup/memory/job/memory.usage_in_bytes': '943718400\n',
      'sys/fs/cgroup/memory/job/memory.stat': 'inactive_file 52428800\ntotal_inactive_file 209715200\n', 'proc/meminfo': 'MemTotal: 24680688 kB\nMemAvailable:   2048 kB\n' },
      1024 * MiB, 324 * MiB, 'v1: the hierarchical inactive file pages', 2 * MiB],
  ];
  for (const [files, limit, room, why, available = null] of rows) {
    const root = fs.mkdtempSync(path.join(os.tmpdir(), 'fast-argon2-room-'));
    try {
      for (const [file, content] of Object.entries(files)) {
        fs.mkdirSync(path.dirname(path.join(root, file)), { recursive: true });
        fs.writeFileSync(path.join(root, file), content);
      }
      const seen = memoryReading({ root });
      assert.deepEqual([seen.cgroupBytes, seen.cgroupRoomBytes, seen.availableBytes], [limit, room, available], why);
      assert.equal(seen.physicalBytes, os.totalmem(), why);
      // qemu-user answers 0 for the resident set; a real host never does.
      const none = process.env.FAST_ARGON2_EMULATED ? 0 : 1;
      assert.ok(seen.residentBytes >= none && seen.residentBytes < os.totalmem(), why);
    } finally {
      fs.rmSync(root, { recursive: true, force: true });
    }
  }
});

test('a FIFO where a control file should be is passed over, not waited on', { skip: process.platform !== 'linux' && 'cgroups are Linux only' }, () => {
  const root = fs.mkdtempSync(path.join(os.tmpdir(), 'fast-argon2-info-'));
  try {
    fs.mkdirSync(path.join(root, 'proc', 'self'), { recursive: true });
    fs.mkdirSync(path.join(root, 'sys', 'fs', 'cgroup', 'g'), { recursive: true });
    fs.writeFileSync(path.join(root, 'proc', 'self', 'cgroup'), '0::/g\n');
    fs.writeFileSync(path.join(root, 'sys', 'fs', 'cgroup', 'cpu.max'), '300000 100000\n');
    for (const file of ['cpu.max', 'memory.max']) {
      assert.equal(spawnSync('mkfifo', [path.join(root, 'sys', 'fs', 'cgroup', 'g', file)]).status, 0);
    }
    const seen = readInfo({ root });
    assert.equal(seen.processors.cgroupQuota, 3, 'the root group still counts');
    assert.equal(seen.memory.cgroupBytes, null);
  } finally {
    fs.rmSync(root, { recursive: true, force: true });
  }
});

test('the worker pool size as libuv reads UV_THREADPOOL_SIZE', () => {
  const rows = [
    [undefined, 4, 'default'],
    ['8', 8, 'UV_THREADPOOL_SIZE'],
    ['1', 1, 'UV_THREADPOOL_SIZE'],
    ['0', 1, 'UV_THREADPOOL_SIZE'],
    ['', 1, 'UV_THREADPOOL_SIZE'],
    ['lots', 1, 'UV_THREADPOOL_SIZE'],
    ['12 threads', 12, 'UV_THREADPOOL_SIZE'],
    ['5000', 1024, 'UV_THREADPOOL_SIZE'],
    ['-3', 1024, 'UV_THREADPOOL_SIZE'],
  ];
  for (const [value, size, from] of rows) {
    const env = value === undefined ? {} : { UV_THREADPOOL_SIZE: value };
    const { workerPool } = readInfo({ env });
    assert.deepEqual([workerPool.size, workerPool.from], [size, from], String(value));
  }
});

// A container's group of 512 MiB holding 150 MiB, 20 MiB of it inactive file
// pages: 382 MiB left, what the add-on admits working memory against. Sized
// by the whole limit, a pool of 15 would ask 960 MiB of 64 MiB hashes of it.
test('the pool suggested for the caller\'s cost holds in the room a memory group has left', { skip: process.platform !== 'linux' && 'cgroups are Linux only' }, () => {
  const rows = [
    // [fixture, memoryCost, parallelism, room left, hashes of that cost it holds]
    ['memory-room-512m', 65536, 1, 382 * MiB, 5],
    ['memory-room-512m', 19456, 1, 382 * MiB, 20],
    ['memory-room-512m', 65536, 4, 382 * MiB, 5],
    ['memory-room-512m', 1048576, 1, 382 * MiB, 0],
    // the hierarchical inactive file pages of v1, as the C++ tests read them
    ['memory-room-v1', 65536, 1, 324 * MiB, 5],
  ];
  for (const [root, memoryCost, parallelism, room, fits] of rows) {
    const label = `${root} at ${memoryCost} KiB, p=${parallelism}`;
    const seen = readInfo({ root: fixture(root), memoryCost, parallelism });
    assert.equal(seen.memory.roomBytes, room, label);
    const { available } = seen.processors;
    const busy = Math.floor(available / Math.min(parallelism, available));
    assert.deepEqual(seen.workerPool, {
      ...seen.workerPool,
      memoryCost,
      parallelism,
      fits,
      suggested: Math.max(1, Math.min(busy, fits)),
      limitedBy: fits < busy ? 'memory' : 'processors',
    }, label);
    if (fits > 0) assert.ok(seen.workerPool.suggested * memoryCost * 1024 <= room, `${label}: the suggested pool's hashes fit`);
  }
  // The command prints the same, and says why.
  const out = spawnSync(process.execPath, [path.join(__dirname, '..', '..', 'lib', 'cli.js'), 'info', '--memory-cost', '65536'], { encoding: 'utf8' });
  assert.equal(out.status, 0, out.stderr);
  assert.match(out.stdout, /^ {13}to size it: UV_THREADPOOL_SIZE=\d+ node app\.js, for hashes of 65536 KiB and 1 lane: /m);
});

test('info takes the cost of the hashes to size for, and refuses what hash would', () => {
  const { workerPool } = info({ memoryCost: 65536, parallelism: 2 });
  assert.deepEqual([workerPool.memoryCost, workerPool.parallelism], [65536, 2]);
  assert.deepEqual([info().workerPool.memoryCost, info(null).workerPool.parallelism], [19456, 1]);
  const rows = [
    [{ memoryCost: 4 }, /^memoryCost must be a whole number from 8 to 4294967295, got 4$/],
    [{ memoryCost: 64, parallelism: 16 }, /^memoryCost must be at least 8 x parallelism, got 64 for 16$/],
    [{ parallelism: 0 }, /^parallelism must be a whole number from 1 to 16777215, got 0$/],
    [{ memoryCost: '65536' }, /got "65536"/],
    [{ memorycost: 65536 }, /^Unknown key "memorycost" \(did you mean memoryCost\?\)/],
    [65536, /^info takes an object/],
  ];
  for (const [cost, message] of rows) {
    assert.throws(() => info(cost), (err) => err.code === 'InvalidArg' && message.test(err.message), JSON.stringify(cost));
  }
});

test('info() names the kernel, the loaded add-on, and a pool size within processors and memory', () => {
  const seen = info();
  assert.ok(['avx512', 'avx2', 'portable', 'neon', null].includes(seen.kernel.name), seen.kernel.name);
  assert.match(seen.addon, /fast_argon2\.node$/);
  const { available } = seen.processors;
  assert.ok(available >= 1 && available <= seen.processors.affinity);
  assert.ok(seen.workerPool.suggested >= 1 && seen.workerPool.suggested <= available);
  assert.ok(seen.memory.tightestBytes <= seen.memory.physicalBytes);
  assert.ok(seen.memory.roomBytes <= seen.memory.tightestBytes);
});
