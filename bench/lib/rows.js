'use strict';
// The rows of the table, and how each kind of row is measured. A row is one
// line of the table, one group of the chart and one entry of the JSON; its
// cells hold one result per library:
//   { status: 'ok', value, samples } | { status: 'n/a' | 'unavailable' | 'error', note }
const { DEFAULT_PARAMS, OUTPUT_LEN } = require('./libraries');
const { timeCalls, timeConcurrent, median, sampleInterleaved } = require('./measure');
const { peakAboveIdleMiB } = require('./peak_rss');

const params = (memoryCost, timeCost, parallelism) => ({ memoryCost, timeCost, parallelism });

const ROWS = [
  { id: 'defaults', kind: 'latency', op: 'hash', params: DEFAULT_PARAMS, label: 'hash, defaults (19456 KiB, t=2, p=1)' },
  { id: 'm47104-t1', kind: 'latency', op: 'hash', params: params(47104, 1, 1), label: 'hash, 47104 KiB, t=1, p=1' },
  { id: 'm65536-t3-p4', kind: 'latency', op: 'hash', params: params(65536, 3, 4), label: 'hash, 65536 KiB, t=3, p=4' },
  { id: 'm262144-t2-p8', kind: 'latency', op: 'hash', params: params(262144, 2, 8), big: true, label: 'hash, 262144 KiB, t=2, p=8' },
  { id: 'overhead', kind: 'latency', op: 'hash', params: params(8, 1, 1), batched: true, label: 'hash, 8 KiB, t=1, p=1 (overhead)' },
  { id: 'per-pass', kind: 'perPass', label: 'one pass at 19456 KiB, (t=10 - t=1) / 9' },
  { id: 'verify', kind: 'verify', label: 'verify, defaults' },
  { id: 'raw', kind: 'latency', op: 'hashRaw', params: DEFAULT_PARAMS, label: 'raw hash, defaults' },
  { id: 'throughput', kind: 'throughput', unit: 'hash/s', better: 'higher', label: (s) => `${s.concurrency} concurrent async hash, defaults` },
  { id: 'memory', kind: 'memory', unit: 'MiB', label: 'peak RSS above idle, one defaults hash' },
];

function rowLabel(row, settings) {
  return typeof row.label === 'function' ? row.label(settings) : row.label;
}

// Why a library has no cell in this row, or null when it can run it.
function blocker(lib, fn, p) {
  if (!lib.available) return { status: 'unavailable', note: lib.reason };
  if (!fn) return { status: 'n/a', note: 'not exported' };
  const reason = p ? lib.supports(p) : null;
  return reason ? { status: 'n/a', note: reason } : null;
}

// The encoded string must carry exactly the parameters asked for, so a unit
// slip (KiB against bytes) or a different variant cannot pass unnoticed.
function checkEncoded(encoded, p) {
  const prefix = `$argon2id$v=19$m=${p.memoryCost},t=${p.timeCost},p=${p.parallelism}$`;
  const tagChars = Math.ceil((OUTPUT_LEN * 4) / 3);
  if (typeof encoded !== 'string' || !encoded.startsWith(prefix) || encoded.split('$')[5].length !== tagChars) {
    throw new Error(`unexpected output ${String(encoded).slice(0, 60)}`);
  }
}

function checkRaw(tag) {
  if (!(tag instanceof Uint8Array) || tag.length !== OUTPUT_LEN) throw new Error('unexpected raw output');
}

// Builds the calls for libraries that can run `op`, and the blocked cells.
function plan(libs, op, p, bind) {
  const cells = {};
  const calls = [];
  for (const lib of libs) {
    const stop = blocker(lib, lib[op], p);
    if (stop) cells[lib.key] = stop;
    else calls.push({ key: lib.key, fn: bind(lib) });
  }
  return { cells, calls };
}

function toCells(cells, results, value = (r) => median(r.samples)) {
  for (const [key, r] of results) {
    cells[key] = r.error ? { status: 'error', note: r.error } : { status: 'ok', value: value(r), samples: r.samples };
  }
  return cells;
}

// The first call of each library checks its output and warms it up.
function checkedWarmup(check) {
  return async (fn) => check(await fn());
}

async function runLatency(row, libs, settings) {
  const { cells, calls } = plan(libs, row.op, row.params, (lib) => () => lib[row.op](row.params));
  const batch = row.batched ? settings.tinyBatch : 1;
  const repeats = row.big ? settings.bigRepeats : settings.repeats;
  const check = row.op === 'hashRaw' ? checkRaw : (encoded) => checkEncoded(encoded, row.params);
  const results = await sampleInterleaved(calls, (fn) => timeCalls(fn, batch), repeats, checkedWarmup(check));
  return toCells(cells, results);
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
    const stop = blocker(lib, lib.hash, t1);
    if (stop) cells[lib.key] = stop;
    else calls.push({ key: `${lib.key}|1`, fn: () => lib.hash(t1) }, { key: `${lib.key}|10`, fn: () => lib.hash(t10) });
  }
  const check = (encoded) => checkEncoded(encoded, encoded.includes(',t=10,') ? t10 : t1);
  const results = await sampleInterleaved(calls, (fn) => timeCalls(fn, 1), settings.repeats, checkedWarmup(check));
  for (const lib of libs) {
    if (cells[lib.key]) continue;
    const one = results.get(`${lib.key}|1`);
    const ten = results.get(`${lib.key}|10`);
    const error = one.error || ten.error;
    cells[lib.key] = error
      ? { status: 'error', note: error }
      : { status: 'ok', value: (median(ten.samples) - median(one.samples)) / 9, samples: { t1: one.samples, t10: ten.samples } };
  }
  return cells;
}

// Each library verifies a hash it wrote itself, with the right password.
async function runVerify(row, libs, settings) {
  const encodedBy = new Map();
  for (const lib of libs) {
    if (!blocker(lib, lib.verify) && lib.hash) encodedBy.set(lib.key, await lib.hash(DEFAULT_PARAMS));
  }
  const { cells, calls } = plan(libs, 'verify', null, (lib) => () => lib.verify(encodedBy.get(lib.key)));
  for (const lib of libs) {
    if (!cells[lib.key] && !encodedBy.has(lib.key)) cells[lib.key] = { status: 'n/a', note: 'no hash to verify' };
  }
  const runnable = calls.filter((call) => encodedBy.has(call.key));
  const check = (ok) => {
    if (ok !== true) throw new Error(`verify answered ${ok} for the right password`);
  };
  const results = await sampleInterleaved(runnable, (fn) => timeCalls(fn, 1), settings.repeats, checkedWarmup(check));
  return toCells(cells, results);
}

async function runThroughput(row, libs, settings) {
  const { cells, calls } = plan(libs, 'hashAsync', DEFAULT_PARAMS, (lib) => () => lib.hashAsync(DEFAULT_PARAMS));
  const measure = (fn) => timeConcurrent(fn, settings.concurrency);
  const check = (encoded) => checkEncoded(encoded, DEFAULT_PARAMS);
  // A whole unkept batch first: the pool's threads and their first pages of
  // memory are then paid for before any kept batch.
  const warmup = async (fn) => {
    check(await fn());
    await measure(fn);
  };
  const results = await sampleInterleaved(calls, measure, settings.throughputRepeats, warmup);
  return toCells(cells, results);
}

async function runMemory(row, libs, settings) {
  const cells = {};
  for (const lib of libs) {
    const stop = blocker(lib, lib.hash, DEFAULT_PARAMS);
    if (stop) {
      cells[lib.key] = stop;
      continue;
    }
    try {
      const runs = Array.from({ length: settings.memoryRepeats }, () => peakAboveIdleMiB(lib.key));
      const samples = runs.map((r) => r.mib);
      const method = runs[0].peakReset ? 'VmHWM after reset at idle, minus idle VmRSS' : 'VmHWM minus idle VmRSS (no reset)';
      cells[lib.key] = { status: 'ok', value: median(samples), samples, idleKiB: runs[0].idleKiB, method };
    } catch (error) {
      cells[lib.key] = { status: 'error', note: String(error.message).split('\n')[0] };
    }
  }
  return cells;
}

const RUNNERS = { latency: runLatency, perPass: runPerPass, verify: runVerify, throughput: runThroughput, memory: runMemory };

async function runRow(row, libs, settings) {
  return {
    id: row.id,
    label: rowLabel(row, settings),
    unit: row.unit || 'ms',
    better: row.better || 'lower',
    params: row.params || null,
    cells: await RUNNERS[row.kind](row, libs, settings),
  };
}

module.exports = { ROWS, runRow, rowLabel };
