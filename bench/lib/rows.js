'use strict';
// The rows of the table, and how each kind of row is measured. A row is one
// line of the table, one group of the chart and one entry of the JSON; its
// cells hold one result per library:
//   { status: 'ok', value, samples } | { status: 'n/a' | 'unavailable' | 'error', note }
// Every call runs in the library's own process (library_process.js); the
// timing is taken there, around the call alone.
const { DEFAULT_PARAMS } = require('./libraries');
const { startLibraries, stopLibraries } = require('./library_process');
const { availableProcessors } = require('./machine');
const { median, sampleInterleaved, messageOf } = require('./measure');
const { peakAboveIdleMiB, firstAndWarm } = require('./peak_rss');

const params = (memoryCost, timeCost, parallelism) => ({ memoryCost, timeCost, parallelism });

const ROWS = [
  { id: 'defaults', kind: 'latency', method: 'hash', params: DEFAULT_PARAMS, label: 'hash, defaults (19456 KiB, t=2, p=1)' },
  { id: 'm47104-t1', kind: 'latency', method: 'hash', params: params(47104, 1, 1), label: 'hash, 47104 KiB, t=1, p=1' },
  { id: 'm65536-t3-p4', kind: 'latency', method: 'hash', params: params(65536, 3, 4), label: 'hash, 65536 KiB, t=3, p=4' },
  { id: 'm262144-t2-p8', kind: 'latency', method: 'hash', params: params(262144, 2, 8), big: true, label: 'hash, 262144 KiB, t=2, p=8' },
  // Large and single-pass: what the first pass costs (fresh pages, misses to
  // memory) shows whole. The 64 MiB row is the per-block reference.
  { id: 'm65536-t1', kind: 'latency', method: 'hash', params: params(65536, 1, 1), label: 'hash, 65536 KiB, t=1, p=1' },
  { id: 'm1048576-t1', kind: 'latency', method: 'hash', params: params(1048576, 1, 1), big: true, huge: true, label: 'hash, 1048576 KiB, t=1, p=1' },
  { id: 'm1048576-t3-p8', kind: 'latency', method: 'hash', params: params(1048576, 3, 8), big: true, huge: true, label: 'hash, 1048576 KiB, t=3, p=8' },
  // RFC 9106's first recommended parameter set.
  { id: 'm2097152-t1-p4', kind: 'latency', method: 'hash', params: params(2097152, 1, 4), big: true, huge: true, label: 'hash, 2097152 KiB, t=1, p=4 (RFC 9106)' },
  { id: 'first-hash', kind: 'firstHash', label: "a process's first defaults hash (fresh process each)" },
  { id: 'overhead', kind: 'latency', method: 'hash', params: params(8, 1, 1), batched: true, label: 'hash, 8 KiB, t=1, p=1 (overhead)' },
  { id: 'per-pass', kind: 'perPass', label: 'one pass at 19456 KiB, (t=10 - t=1) / 9' },
  { id: 'verify', kind: 'latency', method: 'verify', params: DEFAULT_PARAMS, label: 'verify, defaults' },
  { id: 'raw', kind: 'latency', method: 'hashRaw', params: DEFAULT_PARAMS, label: 'raw hash, defaults' },
  { id: 'throughput', kind: 'throughput', pool: () => 4, unit: 'hash/s', better: 'higher', label: (s) => `${s.concurrency} concurrent async hash, defaults, pool 4 (default)` },
  { id: 'throughput-pool8', kind: 'throughput', pool: () => 8, unit: 'hash/s', better: 'higher', label: (s) => `${s.concurrency} concurrent async hash, defaults, pool 8` },
  { id: 'throughput-cpus', kind: 'throughput', pool: availableProcessors, unit: 'hash/s', better: 'higher', label: (s) => `${s.concurrency} concurrent async hash, defaults, pool ${availableProcessors()} (processors)` },
  { id: 'memory', kind: 'memory', unit: 'MiB', label: 'peak RSS above idle, one defaults hash' },
];

function rowLabel(row, settings) {
  return typeof row.label === 'function' ? row.label(settings) : row.label;
}

// Why a library has no cell in this row, or null when it can run it.
function blocker(lib, method, p) {
  if (!lib.available) return { status: 'unavailable', note: lib.reason };
  if (!lib.methods.includes(method)) return { status: 'n/a', note: 'not exported' };
  if (lib.maxLanes && p.parallelism > lib.maxLanes) return { status: 'n/a', note: `p=${lib.maxLanes} only` };
  return null;
}

// Splits the libraries into blocked cells and calls for the round-robin.
function plan(libs, method, p, makeCall) {
  const cells = {};
  const calls = [];
  for (const lib of libs) {
    const stop = blocker(lib, method, p);
    if (stop) cells[lib.key] = stop;
    else calls.push(makeCall(lib));
  }
  return { cells, calls };
}

function okCell(samples, value = median(samples)) {
  return { status: 'ok', value, samples };
}

function toCells(cells, results) {
  for (const [key, r] of results) cells[key] = r.error ? { status: 'error', note: r.error } : okCell(r.samples);
  return cells;
}

function latencyCall(lib, key, method, p, batch) {
  return {
    key,
    warmup: () => lib.proc.request({ type: 'warmup', method, params: p }),
    sample: () => lib.proc.request({ type: 'time', method, params: p, batch }),
  };
}

// The rows of a gigabyte and more hold that much in each library's process
// at once; a smoke run measures them only when --only names them.
function skippedInQuickRun(row, libs, settings) {
  if (!row.huge || !settings.quick || (settings.only && settings.only.includes(row.id))) return null;
  return Object.fromEntries(libs.map((lib) => [lib.key, { status: 'n/a', note: 'not in a --quick run unless --only names the row' }]));
}

async function runLatency(row, libs, settings) {
  const skipped = skippedInQuickRun(row, libs, settings);
  if (skipped) return skipped;
  const batch = row.batched ? settings.tinyBatch : 1;
  const repeats = row.big ? settings.bigRepeats : settings.repeats;
  const { cells, calls } = plan(libs, row.method, row.params, (lib) => latencyCall(lib, lib.key, row.method, row.params, batch));
  return toCells(cells, await sampleInterleaved(calls, repeats));
}

// Per-pass cost: the t=1 and t=10 hashes are sampled side by side and the
// difference of their medians spread over the nine extra passes, which
// takes out the fixed cost of a call (allocation, first and last blocks).
async function runPerPass(row, libs, settings) {
  const t1 = params(DEFAULT_PARAMS.memoryCost, 1, 1);
  const t10 = params(DEFAULT_PARAMS.memoryCost, 10, 1);
  const cells = {};
  const calls = [];
  for (const lib of libs) {
    const stop = blocker(lib, 'hash', t1);
    if (stop) cells[lib.key] = stop;
    else calls.push(latencyCall(lib, `${lib.key}|1`, 'hash', t1, 1), latencyCall(lib, `${lib.key}|10`, 'hash', t10, 1));
  }
  const results = await sampleInterleaved(calls, settings.repeats);
  for (const lib of libs) {
    if (cells[lib.key]) continue;
    const one = results.get(`${lib.key}|1`);
    const ten = results.get(`${lib.key}|10`);
    const error = one.error || ten.error;
    cells[lib.key] = error
      ? { status: 'error', note: error }
      : okCell({ t1: one.samples, t10: ten.samples }, (median(ten.samples) - median(one.samples)) / 9);
  }
  return cells;
}

// Bytes a defaults hash moves to and from memory, roughly: per block and
// pass a write and a reference read, in every pass after the first the old
// block read for the XOR, and the wipe's write: 3 t m KiB. Hashes per second
// times this shows how close a pool comes to the memory's bandwidth.
const TRAFFIC_BYTES = 3 * DEFAULT_PARAMS.timeCost * DEFAULT_PARAMS.memoryCost * 1024;

// Each pool size in processes of its own, started with UV_THREADPOOL_SIZE
// set, since a process's pool is sized once. hash-wasm computes on the
// JavaScript thread and has no pool: it is measured on the default row only.
async function runThroughput(row, libs, settings) {
  const pool = row.pool();
  const onDefault = row.id === 'throughput';
  const keys = libs.filter((lib) => lib.available && (onDefault || lib.key !== 'hash-wasm')).map((lib) => lib.key);
  const pooled = await startLibraries(keys, { UV_THREADPOOL_SIZE: String(pool) });
  try {
    const byKey = new Map(pooled.map((lib) => [lib.key, lib]));
    const cells = {};
    const measured = libs.filter((lib) => {
      if (lib.available && !byKey.has(lib.key)) cells[lib.key] = { status: 'n/a', note: 'no worker pool: runs on the JavaScript thread' };
      return !cells[lib.key];
    });
    const concurrent = (lib) => () => lib.proc.request({ type: 'concurrent', params: DEFAULT_PARAMS, concurrency: settings.concurrency });
    const planned = plan(
      measured.map((lib) => byKey.get(lib.key) || lib),
      'hashAsync',
      DEFAULT_PARAMS,
      (lib) => ({
        key: lib.key,
        // A checked call, then a whole unkept batch: the pool's threads and
        // their first pages of memory are paid for before any kept batch.
        warmup: async () => {
          await lib.proc.request({ type: 'warmup', method: 'hashAsync', params: DEFAULT_PARAMS });
          await concurrent(lib)();
        },
        sample: concurrent(lib),
      })
    );
    const result = toCells({ ...cells, ...planned.cells }, await sampleInterleaved(planned.calls, settings.throughputRepeats));
    for (const cell of Object.values(result)) {
      if (cell.status === 'ok') cell.trafficGBps = (cell.value * TRAFFIC_BYTES) / 1e9;
    }
    result.pool = pool;
    return result;
  } finally {
    stopLibraries(pooled);
  }
}

// One cell per library that can make the row's hashes: `measure(lib)`, or
// why not.
function cellsPerLibrary(libs, measure) {
  const cells = {};
  for (const lib of libs) {
    const stop = blocker(lib, 'hash', DEFAULT_PARAMS);
    if (stop) {
      cells[lib.key] = stop;
      continue;
    }
    try {
      cells[lib.key] = measure(lib);
    } catch (error) {
      cells[lib.key] = { status: 'error', note: messageOf(error) };
    }
  }
  return cells;
}

// A fresh child per sample (peak_rss.js), not the library's process, whose
// high-water mark already holds every earlier row.
async function runMemory(row, libs, settings) {
  return cellsPerLibrary(libs, (lib) => {
    const runs = Array.from({ length: settings.memoryRepeats }, () => peakAboveIdleMiB(lib.key));
    const method = runs[0].peakReset ? 'VmHWM after reset at idle, minus idle VmRSS' : 'VmHWM minus idle VmRSS (no reset)';
    return { ...okCell(runs.map((r) => r.mib)), idleKiB: runs[0].idleKiB, method };
  });
}

// A fresh child per sample (peak_rss.js): the first defaults hash after
// the library loads, against the median of warm ones made after it in the
// same process, each a moment after the one before (as requests come to a
// service). The cell's value is the first hash; firstOverWarm its ratio.
async function runFirstHash(row, libs, settings) {
  return cellsPerLibrary(libs, (lib) => {
    const runs = Array.from({ length: settings.firstRepeats }, () => firstAndWarm(lib.key));
    const ratios = runs.map((r) => r.firstMs / r.warmMs);
    return { ...okCell(runs.map((r) => r.firstMs)), warm: runs.map((r) => r.warmMs), firstOverWarm: median(ratios), ratios };
  });
}

const RUNNERS = { latency: runLatency, perPass: runPerPass, throughput: runThroughput, memory: runMemory, firstHash: runFirstHash };

async function runRow(row, libs, settings) {
  const cells = await RUNNERS[row.kind](row, libs, settings);
  const pool = cells.pool;
  delete cells.pool;
  return {
    id: row.id,
    label: rowLabel(row, settings),
    unit: row.unit || 'ms',
    better: row.better || 'lower',
    params: row.params || null,
    ...(pool ? { pool } : {}),
    cells,
  };
}

module.exports = { ROWS, runRow, rowLabel };
