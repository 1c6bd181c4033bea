#!/usr/bin/env node
'use strict';
// Long mixed soak: batches of everything the add-on does, over and over, with
// the resident set sampled after a collection. Each batch runs synchronous
// hashes and verifications, 200 asynchronous calls of which some are
// aborted, calls that fail in argument conversion, in a getter, at the
// parameter limits, in decoding, and on refused working memory (sync and
// async), and every eighth batch a worker thread that loads the add-on,
// hashes and is terminated. After warm-up the resident set must stay within
// a bound: anything the add-on leaks per call (a reference, a copy of a
// password, a task, a result buffer, refused working memory) adds up to far
// more than that over thousands of batches.
//
//   node scripts/stress/mixed.js [seconds=60] [seed]   (FAST_ARGON2_BUILD_DIR picks the build)
const { Worker } = require('node:worker_threads');
const { addonPath, seededRandom, collector, rssMiB, FAST } = require('./common');

// Stored strings with a huge memory cost are among the calls: run under the
// resident-memory watchdog.
if (require('./guard').superviseSelf({ rssMiB: 3072 })) return;

const addon = require(addonPath);
const { hash, hashRaw, verify, hashSync, hashRawSync, verifySync } = addon;

const SECONDS = Number(process.argv[2] || 60);
const SEED = Number(process.argv[3] || Date.now() % 2 ** 31);
// Warm-up ends at whichever comes later: a quarter of the time, or enough
// batches for V8's heap and the allocator's arenas to reach their size.
const WARM_UP_FRACTION = 0.25;
const WARM_UP_BATCHES = 400;
const BOUND_MIB = 32;

const gc = collector();
const random = seededRandom(SEED);
function fail(message) {
  console.error(`stress-mixed: ${message} (seed ${SEED})`);
  process.exit(1);
}
process.on('unhandledRejection', (error) => fail(`unhandled rejection: ${error && error.stack}`));

const HUGE = '$argon2id$v=19$m=4294967295,t=1,p=1$c2FsdHNhbHQ$dGFndGFndGFndGFn';
const longLived = new AbortController().signal;

function throwsWith(fn, message, where) {
  try {
    fn();
  } catch (error) {
    if (message !== null && error.message !== message) fail(`${where}: threw "${error.message}", want "${message}"`);
    return;
  }
  fail(`${where}: did not throw`);
}

function syncPart(batch) {
  const secret = new Uint8Array(32).fill(batch & 0xff);
  const salt = Buffer.alloc(16, (batch >> 8) & 0xff);
  const password = `password-${batch}`;
  const stored = hashSync(password, { memoryCost: 24, timeCost: 1, secret, salt, parallelism: 1 + (batch % 3) });
  if (!verifySync(stored, password, { secret }) || verifySync(stored, Buffer.from(`${password}!`), { secret })) {
    fail(`batch ${batch}: wrong verdict`);
  }
  if (hashRawSync(Buffer.from(password), { ...FAST, salt, outputLen: 64 }).length !== 64) fail('raw length');
  throwsWith(() => hashSync(password, { ...FAST, salt: 'text' }), null, 'conversion');
  throwsWith(() => hashSync(password, { ...FAST, get secret() { throw new Error('getter'); } }), 'getter', 'getter');
  throwsWith(() => hashRawSync(password, { ...FAST, timeCost: 0 }), 'Time cost is too small', 'limit');
  throwsWith(() => verifySync(stored.slice(0, -50), password), 'Decoding failed', 'decoding');
  throwsWith(() => verifySync(HUGE, password), 'Memory allocation error', 'refused memory');
  return stored;
}

function asyncPart(batch, stored) {
  const calls = [];
  for (let i = 0; i < 200; i++) {
    const roll = random();
    let controller;
    let signal;
    if (roll < 0.3) {
      controller = new AbortController();
      signal = controller.signal;
    } else if (roll < 0.5) {
      signal = longLived;
    }
    const kind = i % 5;
    const options = { ...FAST, secret: new Uint8Array(8).fill(i) };
    let promise;
    let expected;
    if (kind === 0) {
      promise = hash(`p${i}`, options, signal);
      expected = (v) => typeof v === 'string';
    } else if (kind === 1) {
      promise = hashRaw(Buffer.from(`p${i}`), options, signal);
      expected = (v) => Buffer.isBuffer(v) && v.length === 32;
    } else if (kind === 2) {
      promise = verify(stored, `password-${batch}`, { secret: new Uint8Array(32).fill(batch & 0xff) }, signal);
      expected = (v) => v === true;
    } else if (kind === 3) {
      promise = hash(`p${i}`, { memoryCost: 1 }, signal);
      expected = null; // rejects: memory cost too small
    } else {
      promise = verify(HUGE, 'pw', undefined, signal);
      expected = null; // rejects: memory allocation error
    }
    if (controller) {
      const when = random();
      if (when < 0.5) controller.abort();
      else setImmediate(() => controller.abort());
    }
    calls.push(
      promise.then(
        (value) => {
          if (expected === null || !expected(value)) fail(`batch ${batch} call ${i}: resolved unexpectedly`);
        },
        (error) => {
          if (error.name === 'AbortError' && controller) return;
          if (kind === 3 && error.message === 'Memory cost is too small') return;
          if (kind === 4 && error.message === 'Memory allocation error') return;
          fail(`batch ${batch} call ${i}: rejected with ${error.message}`);
        }
      )
    );
  }
  return Promise.all(calls);
}

const workerSource = `
  const { parentPort, workerData } = require('node:worker_threads');
  const addon = require(workerData);
  addon.hashSync('w', { memoryCost: 8, timeCost: 1 });
  for (let i = 0; i < 20; i++) addon.hash('w' + i, { memoryCost: 64, timeCost: 1 }).catch(() => {});
  parentPort.postMessage('ready');
`;
function workerPart() {
  return new Promise((resolve) => {
    const worker = new Worker(workerSource, { eval: true, workerData: addonPath });
    worker.on('error', (error) => fail(`worker: ${error.stack}`));
    worker.once('message', () => setTimeout(() => worker.terminate(), Math.floor(random() * 5)));
    worker.once('exit', resolve);
  });
}

async function settle() {
  for (let i = 0; i < 3; i++) {
    gc();
    await new Promise((resolve) => setImmediate(resolve));
  }
}

(async () => {
  console.log(`stress-mixed: ${SECONDS} s of mixed batches, seed ${SEED}`);
  const begun = Date.now();
  const elapsed = () => (Date.now() - begun) / 1000;
  let batch = 0;
  let baseline = null;
  let peak = 0;
  let nextSample = 0;
  let asyncCalls = 0;
  let workers = 0;
  while (elapsed() < SECONDS) {
    batch++;
    const stored = syncPart(batch);
    await asyncPart(batch, stored);
    asyncCalls += 200;
    if (batch % 8 === 0) {
      await workerPart();
      workers++;
    }
    if (elapsed() >= nextSample) {
      nextSample += Math.max(1, SECONDS / 12);
      await settle();
      const rss = rssMiB();
      if (baseline === null && elapsed() >= SECONDS * WARM_UP_FRACTION && batch >= WARM_UP_BATCHES) baseline = rss;
      if (baseline !== null) peak = Math.max(peak, rss);
      console.log(`${elapsed().toFixed(1).padStart(6)} s  batch ${String(batch).padStart(6)}  rss ${rss.toFixed(1).padStart(7)} MiB`);
    }
  }
  await settle();
  const end = rssMiB();
  if (baseline === null) {
    console.log(`stress-mixed: ${batch} batches are too few for a verdict on memory (warm-up is ${WARM_UP_BATCHES})`);
    baseline = end;
  }
  peak = Math.max(peak, end);
  const growth = peak - baseline;
  console.log(
    `stress-mixed: ${batch} batches (${asyncCalls} asynchronous calls, ${workers} workers) in ${elapsed().toFixed(0)} s; ` +
      `rss after warm-up ${baseline.toFixed(1)} MiB, peak ${peak.toFixed(1)} MiB, growth ${growth.toFixed(1)} MiB (bound ${BOUND_MIB} MiB)`
  );
  if (growth > BOUND_MIB) fail('resident memory keeps growing: something leaks');
})();
