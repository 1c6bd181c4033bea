'use strict';
// Worker threads that are terminated (or exit on their own) while their
// asynchronous calls are still queued or running: the host completes those
// calls while it tears the environment down, when nothing can reach
// JavaScript any more. The process must come through every round intact.
const POOL_SIZE = 3;
require('./support/pool-size').usePoolSize(POOL_SIZE);

const test = require('node:test');
const assert = require('node:assert/strict');
const { Worker } = require('node:worker_threads');
const { addon, addonPath, FAST, SALT } = require('./support/addon');

const workerSource = `
  const { parentPort, workerData } = require('node:worker_threads');
  const addon = require(workerData.addonPath);
  const shared = new AbortController();
  const own = [];
  const stored = addon.hashSync('pw', { memoryCost: 8, timeCost: 1 });
  for (let i = 0; i < workerData.calls; i++) {
    const controller = new AbortController();
    own.push(controller);
    const signal = [controller.signal, shared.signal, undefined][i % 3];
    const options = {
      memoryCost: 8 << (i % 8),
      timeCost: 1 + (i % 2),
      secret: new Uint8Array(16).fill(i),
      salt: new Uint8Array(16).fill(i >> 1),
    };
    const call = [
      () => addon.hash('pw-' + i, options, signal),
      () => addon.hashRaw(new Uint8Array(8).fill(i), options, signal),
      () => addon.verify(stored, 'pw', undefined, signal),
      () => addon.hash('pw', { memoryCost: 1 }, signal),
    ][i % 4];
    // Nobody may be left with an unhandled rejection.
    call().catch(() => {});
  }
  // Withdraw some while they are still queued; the rest stay in flight.
  for (let i = 0; i < own.length; i += 5) own[i].abort();
  if (workerData.abortShared) shared.abort();
  if (workerData.exitByItself) process.exit(0);
  parentPort.postMessage('queued');
`;

function runRound(round, workers) {
  return Promise.all(
    Array.from({ length: workers }, (_, index) => {
      const exitByItself = (round + index) % 4 === 3;
      const worker = new Worker(workerSource, {
        eval: true,
        workerData: { addonPath, calls: 40, abortShared: index % 2 === 0, exitByItself },
      });
      return new Promise((resolve, reject) => {
        worker.once('error', reject);
        worker.once('message', () => {
          // Straight away or a moment later: some calls queued, some running, some done.
          const wait = index % 3 === 0 ? 0 : index % 3 === 1 ? 1 : 5;
          setTimeout(() => worker.terminate(), wait);
        });
        worker.once('exit', (code) => resolve({ code, exitByItself }));
      });
    })
  );
}

test('terminating workers with calls in flight leaves the process and its own calls intact', async () => {
  const options = { ...FAST, salt: SALT };
  for (let round = 0; round < 6; round++) {
    // On odd rounds the main thread keeps the shared pool busy, so the
    // workers' calls are still waiting when their environments go away.
    const busy =
      round % 2 === 1
        ? Array.from({ length: POOL_SIZE }, (_, i) => addon.hashRaw(`main-${round}-${i}`, { memoryCost: 16384, timeCost: 2 }))
        : [];
    const mine = addon.hash('main', options);
    const exits = await runRound(round, 4);
    for (const { code, exitByItself } of exits) {
      // Terminated (1), unless it ran out of work first (0).
      assert.ok(exitByItself ? code === 0 : code === 0 || code === 1, `round ${round}: exit code ${code}`);
    }
    assert.equal(await mine, addon.hashSync('main', options), `round ${round}`);
    for (const raw of await Promise.all(busy)) assert.equal(raw.length, 32);
  }
  // The module still serves this environment, with and without a signal.
  const controller = new AbortController();
  assert.equal(await addon.verify(addon.hashSync('pw', FAST), 'pw', undefined, controller.signal), true);
});
