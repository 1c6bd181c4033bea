'use strict';
// Child process of the peak-memory row: `node peak_rss_child.js KEY`, and
// of the first-hash row: `node peak_rss_child.js KEY first`.
// Reads the resident set of this idle process, resets the high-water mark
// (writing 5 to clear_refs, Linux 4.0+), then loads library KEY, computes one
// hash at the defaults and prints the high-water mark as JSON. The delta thus
// covers everything the library costs: its code, its allocator and the hash.
const fs = require('node:fs');

function statusKiB(field) {
  const match = fs.readFileSync('/proc/self/status', 'utf8').match(new RegExp(`^${field}:\\s+(\\d+) kB`, 'm'));
  return match ? Number(match[1]) : null;
}

function resetPeak() {
  try {
    fs.writeFileSync('/proc/self/clear_refs', '5');
    return true;
  } catch {
    return false;
  }
}

async function main(key) {
  const idleKiB = statusKiB('VmRSS');
  const peakReset = resetPeak();
  const { loadLibrary, DEFAULT_PARAMS } = require('./libraries');
  const lib = loadLibrary(key);
  if (!lib.available) return { error: lib.reason };
  if (!lib.hash) return { error: 'no hash function' };
  await lib.hash(DEFAULT_PARAMS);
  return { idleKiB, peakKiB: statusKiB('VmHWM'), peakReset };
}

const WARM_HASHES = 5;
const PAUSE_MS = 50;

function nowMs() {
  return Number(process.hrtime.bigint()) / 1e6;
}

async function timed(fn) {
  const start = nowMs();
  await fn();
  return nowMs() - start;
}

// The library is loaded and its code run once on a tiny hash first, so that
// what is timed is the first hash of real size: fresh memory, not loading.
async function first(key) {
  const { loadLibrary, DEFAULT_PARAMS } = require('./libraries');
  const lib = loadLibrary(key);
  if (!lib.available) return { error: lib.reason };
  if (!lib.hash) return { error: 'no hash function' };
  await lib.hash({ memoryCost: 8, timeCost: 1, parallelism: 1 });
  const firstMs = await timed(() => lib.hash(DEFAULT_PARAMS));
  const warm = [];
  for (let i = 0; i < WARM_HASHES; i++) {
    await new Promise((resolve) => setTimeout(resolve, PAUSE_MS));
    warm.push(await timed(() => lib.hash(DEFAULT_PARAMS)));
  }
  warm.sort((a, b) => a - b);
  return { firstMs, warmMs: warm[warm.length >> 1] };
}

(process.argv[3] === 'first' ? first(process.argv[2]) : main(process.argv[2])).then(
  (result) => process.stdout.write(JSON.stringify(result)),
  (error) => process.stdout.write(JSON.stringify({ error: String(error.message).split('\n')[0] }))
);
