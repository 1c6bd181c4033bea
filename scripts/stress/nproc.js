#!/usr/bin/env node
'use strict';
// Many lanes under a process limit that lets few or no extra threads start:
// the engine must leave out the threads it cannot start and still produce
// the right tag. A child node runs as an unprivileged user (RLIMIT_NPROC
// does not bind root). A first, uncapped child counts the threads node has
// once the add-on is loaded and the worker pool started; each later child
// starts under an RLIMIT_NPROC of the tasks its user already runs, plus that
// count, plus 0, 1 or 2, so after warming up it has room for that many
// extra threads at most. It then hashes with 8, 16 and 64 lanes
// (synchronously and on the pool), and shows the cap holds by failing to
// start a worker thread when there is no room. Every tag must equal the one
// computed here first, without a cap.
//
//   node scripts/stress/nproc.js    (as root: the child runs as nobody;
//   otherwise as the calling user; FAST_ARGON2_BUILD_DIR picks the build)
const fs = require('node:fs');
const os = require('node:os');
const path = require('node:path');
const { spawn, spawnSync } = require('node:child_process');

const root = path.join(__dirname, '..', '..');
const builtAddon = path.join(path.resolve(root, process.env.FAST_ARGON2_BUILD_DIR || 'build'), 'fast_argon2.node');
const addon = require(builtAddon);

const UID = 65534;
const asRoot = process.getuid() === 0;
const CASES = [
  { memoryCost: 16 * 1024, timeCost: 1, parallelism: 16 },
  { memoryCost: 64 * 1024, timeCost: 1, parallelism: 64 },
  { memoryCost: 32 * 1024, timeCost: 2, parallelism: 8, algorithm: 0 },
];
const SALT = 'nproc-stress-salt';
const expected = CASES.map((options) => addon.hashSync('nproc', { ...options, salt: Buffer.from(SALT) }));

function fail(message) {
  console.error(`stress-nproc: ${message}`);
  process.exit(1);
}

// The child must be able to read the add-on: copy it where the
// unprivileged user can.
const dir = fs.mkdtempSync(path.join(os.tmpdir(), 'argon2-nproc-'));
fs.chmodSync(dir, 0o755);
const addonCopy = path.join(dir, 'fast_argon2.node');
fs.copyFileSync(builtAddon, addonCopy);
fs.chmodSync(addonCopy, 0o755);
process.on('exit', () => fs.rmSync(dir, { recursive: true, force: true }));

const childSource = `
  const { Worker } = require('node:worker_threads');
  const addon = require(${JSON.stringify(addonCopy)});
  const cases = ${JSON.stringify(CASES)};
  const salt = Buffer.from(${JSON.stringify(SALT)});
  const send = (m) => process.stdout.write(JSON.stringify(m) + '\\n');
  const threads = () => Number(/^Threads:\\s+(\\d+)/m.exec(require('fs').readFileSync('/proc/self/status', 'utf8'))[1]);
  (async () => {
    // Every pool thread starts here, so what room the cap leaves falls on
    // the engine's own threads.
    await Promise.all(Array.from({ length: 8 }, () => addon.hash('warm', { memoryCost: 256, timeCost: 1 })));
    if (process.argv[1] === 'calibrate') return send({ threads: threads() });
    let workerStarted;
    try {
      const w = new Worker('1', { eval: true });
      workerStarted = await new Promise((resolve) => {
        w.once('online', () => resolve(true));
        w.once('error', () => resolve(false));
      });
      await w.terminate();
    } catch { workerStarted = false; }
    const tags = [];
    for (const options of cases) {
      tags.push(addon.hashSync('nproc', { ...options, salt }));
      tags.push(await addon.hash('nproc', { ...options, salt }));
      tags.push(await addon.verify(tags[tags.length - 1], 'nproc'));
    }
    send({ tags, workerStarted });
  })().catch((error) => { send({ error: String(error && error.stack || error) }); process.exit(3); });
`;

function tasksOfUser(uid) {
  let count = 0;
  for (const pid of fs.readdirSync('/proc').filter((name) => /^\d+$/.test(name))) {
    try {
      if (fs.statSync(`/proc/${pid}`).uid !== uid) continue;
      count += fs.readdirSync(`/proc/${pid}/task`).length;
    } catch {
      // gone meanwhile
    }
  }
  return count;
}

function runChild(mode, cap) {
  const uid = asRoot ? UID : process.getuid();
  const node = [process.execPath, '-e', childSource, mode];
  const asUser = asRoot ? ['setpriv', '--reuid', String(UID), '--regid', String(UID), '--clear-groups', ...node] : node;
  // Lowering a limit needs no privilege; prlimit sets it before the exec.
  const command = cap === undefined ? asUser : ['prlimit', `--nproc=${cap}`, ...asUser];
  return new Promise((resolve) => {
    const child = spawn(command[0], command.slice(1), { stdio: ['ignore', 'pipe', 'inherit'], cwd: dir });
    let output = '';
    const timer = setTimeout(() => {
      child.kill('SIGKILL');
      fail(`${mode} under cap ${cap}: the child did not finish in time`);
    }, 120_000);
    child.stdout.on('data', (chunk) => (output += chunk));
    child.on('exit', (code, signal) => {
      clearTimeout(timer);
      if (code !== 0) fail(`${mode} under cap ${cap}: child exited ${code ?? signal}: ${output}`);
      const message = JSON.parse(output.trim().split('\n').pop());
      if (message.error) fail(`${mode} under cap ${cap}: ${message.error}`);
      resolve({ ...message, uid });
    });
  });
}

(async () => {
  if (asRoot && spawnSync('setpriv', ['--version']).status !== 0) fail('setpriv (util-linux) is needed when run as root');
  const cpus = os.availableParallelism?.() ?? os.cpus().length;
  console.log(`stress-nproc: ${CASES.length} lane counts, child as uid ${asRoot ? UID : process.getuid()}, ${cpus} processors`);
  const uid = asRoot ? UID : process.getuid();
  const { threads } = await runChild('calibrate');
  console.log(`  node with the add-on loaded and its pool started: ${threads} threads`);
  for (const extra of [0, 1, 2]) {
    const capped = tasksOfUser(uid) + threads + extra;
    const { tags, workerStarted } = await runChild('run', capped);
    // With no room left, even a worker thread cannot start: the cap is real.
    if (extra === 0 && workerStarted) fail('a worker thread started under the cap: the limit did not bind');
    tags.forEach((tag, i) => {
      const c = Math.floor(i / 3);
      const want = i % 3 === 2 ? true : expected[c];
      if (tag !== want) fail(`extra ${extra}: ${JSON.stringify(CASES[c])} gave ${tag}, want ${want}`);
    });
    console.log(`  RLIMIT_NPROC ${capped} (${extra} task(s) of room): ${tags.length} results right; worker thread ${workerStarted ? 'started' : 'refused'}`);
  }
  console.log('stress-nproc: every tag right under every cap');
})();
