'use strict';
// A short run of everything the add-on does, for memcheck: synchronous and
// asynchronous hashing and verification, aborted calls, each kind of
// failure (conversion, getter, limits, decoding, refused working memory)
// and a worker thread that loads the add-on and is terminated mid-flight.
// Small costs and counts: under valgrind every call is ~50 times slower.
//   valgrind ... node tests/valgrind/addon_run.js <path to fast_argon2.node>
const assert = require('node:assert/strict');
const { Worker } = require('node:worker_threads');

const addonPath = process.argv[2];
const addon = require(addonPath);
const FAST = { memoryCost: 8, timeCost: 1 };
const HUGE = '$argon2id$v=19$m=4294967295,t=1,p=1$c2FsdHNhbHQ$dGFndGFndGFndGFn';

function throws(fn) {
  assert.throws(fn, (error) => error instanceof Error);
}

async function main() {
  for (let i = 0; i < 20; i++) {
    const secret = new Uint8Array(16).fill(i);
    const stored = addon.hashSync(`pw${i}`, { memoryCost: 32, timeCost: 1, parallelism: 2, secret });
    assert.equal(addon.verifySync(stored, `pw${i}`, { secret }), true);
    assert.equal(addon.verifySync(stored, Buffer.from(`pw${i}!`), { secret }), false);
    assert.equal(addon.hashRawSync(Buffer.from('pw'), { ...FAST, salt: Buffer.alloc(16, i), outputLen: 48 }).length, 48);
    throws(() => addon.hashSync('pw', { ...FAST, salt: 'not bytes' }));
    throws(() => addon.hashSync('pw', { ...FAST, get timeCost() { throw new Error('getter'); } }));
    throws(() => addon.hashRawSync('pw', { memoryCost: 1 }));
    throws(() => addon.verifySync(stored.slice(0, 30), 'pw'));
    throws(() => addon.verifySync(HUGE, 'pw'));
  }

  const stored = addon.hashSync('pw', FAST);
  const calls = [];
  for (let i = 0; i < 60; i++) {
    const controller = new AbortController();
    const signal = i % 3 === 0 ? controller.signal : undefined;
    const call = [
      () => addon.hash(`pw${i}`, { ...FAST, secret: new Uint8Array(4).fill(i) }, signal),
      () => addon.hashRaw(Buffer.from(`pw${i}`), FAST, signal),
      () => addon.verify(stored, 'pw', undefined, signal),
      () => addon.hash('pw', { memoryCost: 1 }, signal),
      () => addon.verify(HUGE, 'pw', undefined, signal),
    ][i % 5];
    calls.push(call().then(() => 'ok', (error) => error.message));
    if (i % 6 === 0) controller.abort();
  }
  const outcomes = await Promise.all(calls);
  assert.ok(outcomes.includes('ok') && outcomes.includes('Memory allocation error'));

  await new Promise((resolve, reject) => {
    const worker = new Worker(
      `const addon = require(${JSON.stringify(addonPath)});
       addon.hashSync('w', { memoryCost: 8, timeCost: 1 });
       for (let i = 0; i < 8; i++) addon.hash('w' + i, { memoryCost: 8, timeCost: 1 }).catch(() => {});
       require('node:worker_threads').parentPort.postMessage('ready');`,
      { eval: true }
    );
    worker.once('error', reject);
    worker.once('message', () => worker.terminate());
    worker.once('exit', resolve);
  });
  console.log(`addon_run: ${20 * 9 + calls.length} calls and one worker done`);
}

main().catch((error) => {
  console.error(error);
  process.exit(1);
});
