'use strict';
// Run by memory-cgroup.test.js inside a memory cgroup of 1 GiB; prints one
// JSON line. Being killed by the OOM killer is the failure it looks for.
//   four:   holding 450 MiB, four 200 MiB hashes started in the same tick
//           (two fit at once, the others wait for their room); then
//           results the group cannot hold (outputLen 2^31 and -1)
//   pair:   two processes of the group, each hashing 600 MiB: the second
//           starts once the first has touched its memory
//   hasher: one of the pair (spawned by it)
//   turns N MiB: N processes of the group started together, each hashing
//           MiB (so that, without turns, each would count the room the
//           others were granted and have not touched)
//   burst:  in a group of 512 MiB on a pool of 16, 64 hashes of 64 MiB at
//           once, more than the group holds; one of them withdrawn by its
//           signal while it waits; beside them a 300 MiB hash, synchronous
//           (refused at once) and asynchronous (waits its turn)
const { spawn } = require('node:child_process');
const { addon } = require('./addon');

const MiB = 1024; // KiB
const mode = process.argv[2];

async function settle(call) {
  const started = Date.now();
  try {
    const value = await call();
    return { value: typeof value === 'string' ? value.length : value.length ?? value };
  } catch (err) {
    return { error: [err.message, err.code], ms: Date.now() - started };
  }
}

async function four() {
  const held = Buffer.alloc(450 << 20, 1);
  const concurrent = await Promise.all(Array.from({ length: 4 }, () => settle(() => addon.hash('pw', { memoryCost: 200 * MiB, timeCost: 1 }))));
  const fast = { memoryCost: 8, timeCost: 1 };
  const results = [
    await settle(async () => addon.hashRawSync('pw', { ...fast, outputLen: 2 ** 31 })),
    await settle(async () => addon.hashRawSync('pw', { ...fast, outputLen: -1 })),
    await settle(() => addon.hashRaw('pw', { ...fast, outputLen: -1 })),
    await settle(async () => addon.hashSync('pw', { ...fast, outputLen: -1 })),
  ];
  return { concurrent, results, held: held.length };
}

async function burst() {
  const options = { memoryCost: 64 * MiB, timeCost: 1 };
  const hashes = Array.from({ length: 64 }, () => settle(() => addon.hash('pw', options)));
  const controller = new AbortController();
  const withdrawn = settle(() => addon.hash('pw', { ...options }, controller.signal));
  controller.abort();
  // 300 MiB fits in the group only once the burst's memory is back.
  const large = { memoryCost: 300 * MiB, timeCost: 1 };
  const sync = await settle(async () => addon.hashSync('pw', large));
  const late = settle(() => addon.hash('pw', large));
  return { hashes: await Promise.all(hashes), withdrawn: await withdrawn, sync, late: await late };
}

async function turns(count, mib) {
  const children = Array.from({ length: count }, () => new Promise((resolve) => {
    const child = spawn(process.execPath, [__filename, 'one', String(mib)], { stdio: ['ignore', 'pipe', 'inherit'] });
    let out = '';
    child.stdout.on('data', (chunk) => (out += chunk));
    child.on('exit', (status, signal) => resolve({ status, signal, result: out ? JSON.parse(out) : null }));
  }));
  return { processes: await Promise.all(children) };
}

// Reports "touched" once the hash's memory is resident, then its result.
async function hasher() {
  const before = process.memoryUsage().rss;
  const result = settle(() => addon.hash('pw', { memoryCost: 600 * MiB, timeCost: Number(process.argv[3]) }));
  const timer = setInterval(() => {
    if (process.memoryUsage().rss - before > 550 << 20) {
      process.stdout.write('touched\n');
      clearInterval(timer);
    }
  }, 5);
  const settled = await result;
  clearInterval(timer);
  process.stdout.write(`${JSON.stringify(settled)}\n`);
}

function run(passes, onLine) {
  return new Promise((resolve) => {
    const child = spawn(process.execPath, [__filename, 'hasher', String(passes)], { stdio: ['ignore', 'pipe', 'inherit'] });
    let out = '';
    child.stdout.on('data', (chunk) => {
      out += chunk;
      if (onLine && out.includes('touched\n')) onLine(), (onLine = null);
    });
    child.on('exit', (status, signal) => {
      const last = out.split('\n').find((line) => line.startsWith('{'));
      resolve({ status, signal, result: last ? JSON.parse(last) : null });
    });
  });
}

async function pair() {
  let second;
  const first = run(4, () => {
    second = run(1);
  });
  const a = await first;
  return { first: a, second: await second };
}

const modes = { four, pair, burst, turns: () => turns(Number(process.argv[3]), Number(process.argv[4])) };
if (mode === 'hasher') {
  hasher();
} else if (mode === 'one') {
  settle(() => addon.hash('pw', { memoryCost: Number(process.argv[3]) * MiB, timeCost: 1 })).then((r) => process.stdout.write(JSON.stringify(r)));
} else {
  modes[mode]().then((report) => process.stdout.write(`${JSON.stringify(report)}\n`));
}
