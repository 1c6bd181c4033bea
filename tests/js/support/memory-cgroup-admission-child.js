'use strict';
// Run by memory-cgroup.test.js inside a memory cgroup of 1 GiB; prints one
// JSON line. Being killed by the OOM killer is the failure it looks for.
//   four:   holding 450 MiB, four 200 MiB hashes started in the same tick;
//           then results the group cannot hold (outputLen 2^31 and -1)
//   pair:   two processes of the group, each hashing 600 MiB: the second
//           starts once the first has touched its memory
//   hasher: one of the pair (spawned by it)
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

if (mode === 'hasher') {
  hasher();
} else {
  (mode === 'four' ? four() : pair()).then((report) => process.stdout.write(`${JSON.stringify(report)}\n`));
}
