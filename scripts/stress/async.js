#!/usr/bin/env node
'use strict';
// Soak for the asynchronous exports: rounds of 10,000 small hash, hashRaw
// and verify calls (memoryCost 8, timeCost 1), all in flight at once. A
// random third carry a signal of their own that fires at a random moment
// (at once, in a microtask, on the next turn, or after a few milliseconds);
// another third share one long-lived signal that never fires, so its entry
// list must not grow with every call; a few fail inside the task. Every
// Promise must settle exactly once, with an outcome its call allows, and
// none may be left pending. The first rounds warm up; the resident set
// after the last round (collected) must come back to where it was then.
//
//   node [--expose-gc] scripts/stress/async.js [calls] [rounds] [seed]
//   (FAST_ARGON2_BUILD_DIR picks the build; exits non-zero on any failure)
const { addonPath, seededRandom, collector, rssMiB, FAST } = require('./common');

const addon = require(addonPath);
const { hash, hashRaw, verify, hashSync } = addon;

const CALLS = Number(process.argv[2] || 10_000);
const ROUNDS = Math.max(4, Number(process.argv[3] || 6));
// V8's heap and the allocator find their size over the first rounds; one
// round's figure can still sit 10 MiB below where they settle, so the
// baseline is the highest of rounds 2 and 3.
const WARM_UP = 3;
const SEED = Number(process.argv[4] || Date.now() % 2 ** 31);
const BOUND_MIB = 8;
const WATCHDOG_MS = 120_000;

const gc = collector();
const random = seededRandom(SEED);

const longLived = new AbortController().signal;
const stored = hashSync('password', FAST);

function fail(message) {
  console.error(`stress-async: ${message} (seed ${SEED})`);
  process.exit(1);
}

// Right after its call, a few calls later, in a microtask once every call
// is made, on the next turn, or some milliseconds later: some fire while the
// call waits in the queue, some while it runs, some after it settled.
function fireAtRandom(controller, laterInRound) {
  const when = random();
  if (when < 0.2) controller.abort();
  else if (when < 0.4) laterInRound.push(controller);
  else if (when < 0.6) queueMicrotask(() => controller.abort());
  else if (when < 0.8) setImmediate(() => controller.abort());
  else setTimeout(() => controller.abort(), Math.floor(random() * 20));
}

async function round() {
  const settled = new Uint8Array(CALLS);
  const pending = new Set();
  const counts = { resolved: 0, cancelled: 0, failed: 0 };
  const calls = [];
  let aborted = 0;
  let laterInRound = [];

  for (let i = 0; i < CALLS; i++) {
    const pick = random();
    let signal;
    let controller;
    let abortable = false;
    if (pick < 1 / 3) {
      controller = new AbortController();
      signal = controller.signal;
      abortable = true;
      aborted++;
    } else if (pick < 2 / 3) {
      signal = longLived;
    }
    const failing = random() < 0.02;
    const options = failing ? { memoryCost: 1, timeCost: 1 } : { ...FAST, secret: new Uint8Array(8).fill(i & 0xff) };
    const kind = Math.floor(random() * 3);
    const password = `password-${i}`;
    let promise;
    let check;
    if (kind === 0) {
      promise = hash(password, options, signal);
      check = (v) => typeof v === 'string' && v.startsWith('$argon2id$v=19$m=8,t=1,p=1$');
    } else if (kind === 1) {
      promise = hashRaw(Buffer.from(password), options, signal);
      check = (v) => Buffer.isBuffer(v) && v.length === 32;
    } else {
      const matching = random() < 0.5;
      promise = verify(stored, matching ? 'password' : password, failing ? undefined : FAST, signal);
      check = (v) => v === matching;
    }
    const wouldFail = failing && kind !== 2;
    if (controller) fireAtRandom(controller, laterInRound);
    if (i % 64 === 63) {
      for (const c of laterInRound) c.abort();
      laterInRound = [];
    }
    pending.add(i);
    calls.push(
      promise.then(
        (value) => {
          settled[i]++;
          pending.delete(i);
          if (wouldFail || !check(value)) fail(`call ${i} resolved with an unexpected ${typeof value}`);
          counts.resolved++;
        },
        (error) => {
          settled[i]++;
          pending.delete(i);
          if (error.name === 'AbortError') {
            if (!abortable || error.code !== 'Cancelled' || error.message !== 'AbortError') {
              fail(`call ${i} rejected with a cancellation it was not given`);
            }
            counts.cancelled++;
          } else if (wouldFail && error.message === 'Memory cost is too small' && error.code === 'InvalidArg') {
            counts.failed++;
          } else {
            fail(`call ${i} rejected with ${error.code}: ${error.message}`);
          }
        }
      )
    );
  }
  for (const controller of laterInRound) controller.abort();

  const watchdog = setTimeout(() => fail(`${pending.size} calls still pending after ${WATCHDOG_MS} ms`), WATCHDOG_MS);
  await Promise.all(calls);
  clearTimeout(watchdog);
  // A second settlement would arrive as a later callback: give it the chance.
  await new Promise((resolve) => setTimeout(resolve, 20));
  if (pending.size !== 0) fail(`${pending.size} calls left pending`);
  const twice = settled.findIndex((n) => n !== 1);
  if (twice !== -1) fail(`call ${twice} settled ${settled[twice]} times`);
  return { ...counts, aborted };
}

async function collect() {
  // Signal finalizers run after a collection, on a later turn.
  for (let i = 0; i < 3; i++) {
    gc();
    await new Promise((resolve) => setImmediate(resolve));
  }
}

(async () => {
  console.log(`stress-async: ${ROUNDS} rounds of ${CALLS} calls, seed ${SEED}, threadpool ${process.env.UV_THREADPOOL_SIZE || 4}`);
  await collect();
  const start = rssMiB();
  console.log(`start        rss ${start.toFixed(1).padStart(7)} MiB`);
  let baseline = null;
  const begun = process.hrtime.bigint();
  for (let r = 1; r <= ROUNDS; r++) {
    const counts = await round();
    await collect();
    const rss = rssMiB();
    if (r >= 2 && r <= WARM_UP) baseline = Math.max(baseline ?? 0, rss);
    const seconds = Number(process.hrtime.bigint() - begun) / 1e9;
    console.log(
      `round ${String(r).padStart(3)}    rss ${rss.toFixed(1).padStart(7)} MiB  ` +
        `${counts.resolved} resolved, ${counts.cancelled} cancelled of ${counts.aborted} aborted, ` +
        `${counts.failed} failed in the task  ${seconds.toFixed(1)} s`
    );
  }
  const end = rssMiB();
  const growth = end - baseline;
  console.log(
    `rss before ${start.toFixed(1)} MiB, after warm-up ${baseline.toFixed(1)} MiB, after ${end.toFixed(1)} MiB: ` +
      `growth ${growth.toFixed(1)} MiB since warm-up (bound ${BOUND_MIB} MiB)`
  );
  if (growth > BOUND_MIB) fail('resident memory did not come back: something leaks');
  console.log('every call settled exactly once');
})();
