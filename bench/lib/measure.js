'use strict';
// Timing primitives, and the round-robin that takes the samples of a row:
// one warm-up call per library, then rounds in which every library gives one
// sample, the starting library rotating each round, so that clock-speed
// drift or a noisy neighbour hits everyone alike and the ratios compare
// calls made side by side.

function nowMs() {
  return Number(process.hrtime.bigint()) / 1e6;
}

function isThenable(value) {
  return value !== null && typeof value === 'object' && typeof value.then === 'function';
}

// Milliseconds per call over `batch` calls made one after another. A
// synchronous call is not awaited, so it pays no microtask hop.
async function timeCalls(fn, batch) {
  const start = nowMs();
  for (let i = 0; i < batch; i++) {
    const result = fn();
    if (isThenable(result)) await result;
  }
  return (nowMs() - start) / batch;
}

// Hashes per second with `concurrency` calls in flight at once.
async function timeConcurrent(fn, concurrency) {
  const start = nowMs();
  await Promise.all(Array.from({ length: concurrency }, () => fn()));
  return concurrency / ((nowMs() - start) / 1000);
}

function median(values) {
  if (values.length === 0) return null;
  const sorted = [...values].sort((a, b) => a - b);
  const mid = sorted.length >> 1;
  return sorted.length % 2 ? sorted[mid] : (sorted[mid - 1] + sorted[mid]) / 2;
}

function messageOf(error) {
  return String(error && error.message ? error.message : error).split('\n')[0];
}

// calls: [{ key, warmup: () => Promise, sample: () => Promise<number> }].
// Returns a Map from key to { samples } or { error } for a library that failed.
async function sampleInterleaved(calls, repeats) {
  const results = new Map(calls.map(({ key }) => [key, { samples: [] }]));
  const attempt = async (key, step) => {
    if (results.get(key).error) return;
    try {
      const value = await step();
      if (value !== undefined) results.get(key).samples.push(value);
    } catch (error) {
      results.set(key, { error: messageOf(error) });
    }
  };
  for (const call of calls) await attempt(call.key, async () => void (await call.warmup()));
  for (let round = 0; round < repeats; round++) {
    for (let i = 0; i < calls.length; i++) {
      const call = calls[(i + round) % calls.length];
      await attempt(call.key, call.sample);
    }
  }
  return results;
}

module.exports = { timeCalls, timeConcurrent, median, sampleInterleaved, messageOf };
