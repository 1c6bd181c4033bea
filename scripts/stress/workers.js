#!/usr/bin/env node
'use strict';
// Worker-thread stress: every round starts 16 workers at once, each loading
// the add-on into its own environment and hashing with the synchronous and
// asynchronous exports; most are terminated mid-flight (at once, after a
// random few milliseconds while a synchronous hash or queued and running
// asynchronous calls are under way, or by process.exit inside the worker),
// the rest finish and report tags that must equal the main thread's. After
// the rounds the main thread's own exports must still give the right answers.
// Exits non-zero on a wrong tag, an error event, a hung round or a crash.
//
//   node scripts/stress/workers.js [rounds=20] [workers=16] [seed]
//   (FAST_ARGON2_BUILD_DIR picks the build)
const { Worker } = require('node:worker_threads');
const { addonPath, seededRandom, rssMiB } = require('./common');

const addon = require(addonPath);

const ROUNDS = Number(process.argv[2] || 20);
const WORKERS = Number(process.argv[3] || 16);
const SEED = Number(process.argv[4] || Date.now() % 2 ** 31);
const ROUND_TIMEOUT_MS = 60_000;

const random = seededRandom(SEED);

function fail(message) {
  console.error(`stress-workers: ${message} (seed ${SEED})`);
  process.exit(1);
}
process.on('uncaughtException', (error) => fail(`uncaught: ${error.stack || error}`));
process.on('unhandledRejection', (error) => fail(`unhandled rejection: ${error.stack || error}`));

// Parameter sets the workers use, with the answers computed here first.
const SALT = Buffer.from('stress-workers-salt');
const SETS = [
  { memoryCost: 8, timeCost: 1 },
  { memoryCost: 256, timeCost: 2, parallelism: 2 },
  { memoryCost: 4096, timeCost: 1, parallelism: 4 },
];
const expected = SETS.map((options) => addon.hashSync('worker-password', { ...options, salt: SALT }));

const workerSource = `
  const { parentPort, workerData } = require('node:worker_threads');
  const addon = require(workerData.addonPath);
  const salt = Buffer.from(workerData.salt);
  const sets = workerData.sets;
  const results = { sync: [], async: [] };
  // One synchronous hash straight after loading: the exports must work at once.
  results.sync.push(addon.hashSync('worker-password', { ...sets[0], salt }));
  parentPort.postMessage({ kind: 'loaded' });

  const calls = [];
  const controllers = [];
  for (let i = 0; i < workerData.calls; i++) {
    const set = sets[i % sets.length];
    const controller = new AbortController();
    controllers.push(controller);
    const signal = i % 3 === 0 ? controller.signal : undefined;
    const options = { ...set, salt };
    const call = [
      () => addon.hash('worker-password', options, signal).then((s) => ({ set: i % sets.length, s })),
      () => addon.hashRaw('worker-password', options, signal).then((b) => ({ raw: b.length })),
      () => addon.verify(workerData.expected[i % sets.length], 'worker-password', undefined, signal).then((ok) => ({ ok })),
    ][i % 3];
    calls.push(call().catch((error) => ({ error: error.name === 'AbortError' ? 'abort' : error.message })));
  }
  for (let i = 0; i < controllers.length; i += 4) controllers[i].abort();

  if (workerData.mode === 'exit') process.exit(0);
  // Synchronous work the terminating thread may interrupt between calls.
  for (let i = 0; i < workerData.syncRounds; i++) {
    const set = i % sets.length;
    results.sync.push({ set, s: addon.hashSync('worker-password', { ...sets[set], salt }) });
  }
  Promise.all(calls).then((settled) => {
    results.async = settled;
    parentPort.postMessage({ kind: 'done', results });
  });
`;

function check(results, where) {
  if (results.sync[0] !== expected[0]) fail(`${where}: first synchronous hash differs`);
  for (const entry of results.sync.slice(1)) {
    if (entry.s !== expected[entry.set]) fail(`${where}: synchronous hash for set ${entry.set} differs`);
  }
  for (const entry of results.async) {
    if (entry.error !== undefined) {
      if (entry.error !== 'abort') fail(`${where}: asynchronous call failed: ${entry.error}`);
    } else if (entry.s !== undefined) {
      if (entry.s !== expected[entry.set]) fail(`${where}: asynchronous hash for set ${entry.set} differs`);
    } else if (entry.raw !== undefined) {
      if (entry.raw !== 32) fail(`${where}: raw hash of ${entry.raw} bytes`);
    } else if (entry.ok !== true) {
      fail(`${where}: verification answered ${entry.ok}`);
    }
  }
}

function runWorker(round, index, tally) {
  const pick = random();
  const mode = pick < 0.15 ? 'immediate' : pick < 0.6 ? 'midflight' : pick < 0.75 ? 'exit' : 'finish';
  const worker = new Worker(workerSource, {
    eval: true,
    workerData: { addonPath, salt: SALT, sets: SETS, expected, calls: 24, syncRounds: 6, mode },
  });
  const where = `round ${round} worker ${index} (${mode})`;
  return new Promise((resolve) => {
    let finished = false;
    worker.on('error', (error) => fail(`${where}: error event: ${error.stack || error}`));
    worker.on('message', (message) => {
      if (message.kind === 'loaded') {
        if (mode === 'immediate') worker.terminate();
        else if (mode === 'midflight') setTimeout(() => worker.terminate(), Math.floor(random() * 25));
      } else if (message.kind === 'done') {
        finished = true;
        check(message.results, where);
      }
    });
    worker.on('exit', (code) => {
      if (mode === 'finish' && (!finished || code !== 0)) fail(`${where}: exited ${code} before reporting`);
      if (mode === 'exit' && code !== 0) fail(`${where}: process.exit(0) gave ${code}`);
      if (code !== 0 && code !== 1) fail(`${where}: exit code ${code}`);
      tally[finished ? 'finished' : 'terminated']++;
      resolve();
    });
  });
}

(async () => {
  console.log(`stress-workers: ${ROUNDS} rounds of ${WORKERS} workers, seed ${SEED}`);
  const begun = process.hrtime.bigint();
  const tally = { finished: 0, terminated: 0 };
  for (let round = 1; round <= ROUNDS; round++) {
    const watchdog = setTimeout(() => fail(`round ${round} did not end within ${ROUND_TIMEOUT_MS} ms`), ROUND_TIMEOUT_MS);
    // The main thread keeps its own call in flight through the round.
    const own = addon.hash('worker-password', { ...SETS[1], salt: SALT });
    await Promise.all(Array.from({ length: WORKERS }, (_, index) => runWorker(round, index, tally)));
    if ((await own) !== expected[1]) fail(`round ${round}: the main thread's hash differs`);
    clearTimeout(watchdog);
    if (round % 5 === 0 || round === ROUNDS) {
      const seconds = Number(process.hrtime.bigint() - begun) / 1e9;
      console.log(`round ${String(round).padStart(3)}  ${tally.finished} finished, ${tally.terminated} ended early  rss ${rssMiB().toFixed(1)} MiB  ${seconds.toFixed(1)} s`);
    }
  }
  SETS.forEach((options, i) => {
    if (addon.hashSync('worker-password', { ...options, salt: SALT }) !== expected[i]) fail('main thread answers changed');
  });
  if (!(await addon.verify(expected[2], 'worker-password'))) fail('main thread verification failed');
  console.log(`stress-workers: ${ROUNDS * WORKERS} workers, ${tally.finished} finished with the right tags, ${tally.terminated} ended mid-flight`);
})();
