'use strict';
// Inputs in a SharedArrayBuffer that another thread keeps rewriting. Each
// call copies them once, before hashing, so what it hashes and what it
// records agree: every string returned verifies. (Reading the salt twice,
// once to hash and once to write the string, fails nearly every time.)
const test = require('node:test');
const assert = require('node:assert/strict');
const { Worker } = require('node:worker_threads');
const { addon, FAST } = require('./support/addon');

const ROUNDS = 100;

function rewriter(shared) {
  const worker = new Worker(
    `const { workerData, parentPort } = require('node:worker_threads');
     const bytes = new Uint8Array(workerData);
     parentPort.postMessage('running');
     for (let i = 0; ; i++) bytes.fill(i & 0xff);`,
    { eval: true, workerData: shared }
  );
  return new Promise((resolve) => worker.once('message', () => resolve(worker)));
}

test('a salt rewritten by another thread: every string from hashSync and hash verifies', async () => {
  const shared = new SharedArrayBuffer(16);
  const salt = new Uint8Array(shared);
  const worker = await rewriter(shared);
  try {
    const failed = { hashSync: 0, hash: 0 };
    for (let i = 0; i < ROUNDS; i++) {
      if (!addon.verifySync(addon.hashSync('pw', { ...FAST, salt }), 'pw')) failed.hashSync++;
      if (!addon.verifySync(await addon.hash('pw', { ...FAST, salt }), 'pw')) failed.hash++;
    }
    assert.deepEqual(failed, { hashSync: 0, hash: 0 }, `strings that do not verify, of ${ROUNDS} each`);
  } finally {
    await worker.terminate();
  }
});
