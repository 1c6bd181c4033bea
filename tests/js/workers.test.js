'use strict';
// Several worker threads loading the add-on at the same moment each get a
// complete exports object of their own. The main thread loads it only after
// them, so the first initialisation really is contended.
const test = require('node:test');
const assert = require('node:assert/strict');
const { spawnSync } = require('node:child_process');
const { Worker } = require('node:worker_threads');
const { addonPath, EXPORT_ORDER } = require('./support/addon');

const WORKERS = 6;

const workerSource = `
  const { parentPort, workerData } = require('node:worker_threads');
  const { index, barrier, addonPath } = workerData;
  const ready = new Int32Array(barrier);
  // Wait until every worker is here, then all load at once.
  Atomics.add(ready, 0, 1);
  Atomics.notify(ready, 0);
  while (Atomics.load(ready, 0) < workerData.count) Atomics.wait(ready, 0, Atomics.load(ready, 0), 50);
  const addon = require(addonPath);
  const keys = Object.keys(addon);
  // Change this environment's exports; no other environment may notice.
  delete addon.hashRawSync;
  addon.Algorithm.extra = index;
  const fast = { memoryCost: 8, timeCost: 1, salt: Buffer.from('worker-salt-' + index) };
  const encoded = addon.hashSync('pw' + index, fast);
  parentPort.postMessage({
    keys,
    argon2id: addon.Algorithm.Argon2id,
    v0x13: addon.Version.V0x13,
    encoded,
    verified: addon.verifySync(encoded, 'pw' + index),
    hasRawAfterDelete: 'hashRawSync' in addon,
  });
`;

function runWorker(index, barrier) {
  return new Promise((resolve, reject) => {
    const worker = new Worker(workerSource, {
      eval: true,
      workerData: { index, barrier, addonPath, count: WORKERS },
    });
    let message;
    worker.once('message', (m) => (message = m));
    worker.once('error', reject);
    worker.once('exit', (code) => (code === 0 ? resolve(message) : reject(new Error(`worker exit ${code}`))));
  });
}

test('concurrent loads in worker threads give complete, independent exports', async () => {
  const barrier = new SharedArrayBuffer(4);
  const results = await Promise.all(Array.from({ length: WORKERS }, (_, i) => runWorker(i, barrier)));

  const expectedKeys = results[0].keys;
  assert.deepEqual(expectedKeys, EXPORT_ORDER.filter((k) => expectedKeys.includes(k)));
  for (const name of ['Version', 'Algorithm', 'hashSync', 'verifySync', 'hashRawSync', 'HashTask', 'RawHashTask', 'VerifyTask']) {
    assert.ok(expectedKeys.includes(name), name);
  }
  results.forEach((r, i) => {
    assert.deepEqual(r.keys, expectedKeys, `worker ${i} keys`);
    assert.equal(r.argon2id, 2);
    assert.equal(r.v0x13, 1);
    assert.equal(r.verified, true);
    assert.equal(r.hasRawAfterDelete, false);
    assert.match(r.encoded, /^\$argon2id\$v=19\$m=8,t=1,p=1\$/);
  });
  assert.equal(new Set(results.map((r) => r.encoded)).size, WORKERS);

  // The main thread, loading last, sees none of the workers' changes.
  const addon = require(addonPath);
  assert.deepEqual(Object.keys(addon), expectedKeys);
  assert.equal(typeof addon.hashRawSync, 'function');
  assert.equal(addon.Algorithm.extra, undefined);

  // And a worker started after the main thread's load is just as complete.
  const late = await runWorker(0, new Int32Array(new SharedArrayBuffer(4)).fill(WORKERS).buffer);
  assert.deepEqual(late.keys, expectedKeys);
});

// When the last environment that loaded the module goes away, the host
// closes it, while the thread that gives idle working memory back (started
// by the worker's hash) still runs the module's code. In a child process,
// so that a module unmapped under that thread shows as the child's crash.
test('the module stays loaded after the only worker that loaded it exits', () => {
  const script = `
    const { Worker } = require('node:worker_threads');
    const source = 'require(' + JSON.stringify(process.argv[1]) + ').hashRawSync("pw", { memoryCost: 8192, timeCost: 1 })';
    new Worker(source, { eval: true }).once('exit', (code) => {
      // Past the 5 s after which the idle piece is given back.
      setTimeout(() => process.stdout.write('worker exit ' + code), 6000);
    });`;
  const child = spawnSync(process.execPath, ['-e', script, addonPath], { encoding: 'utf8', timeout: 60_000 });
  assert.equal(child.status, 0, `status ${child.status}, signal ${child.signal}\n${child.stderr}`);
  assert.equal(child.stdout, 'worker exit 0');
});
