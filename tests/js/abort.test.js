'use strict';
// Withdrawing queued calls with an AbortSignal. The pool is made small
// before anything starts it (each test file runs in a process of its own),
// so that a few heavy hashes occupy every worker and the call a test
// aborts is certainly still waiting in the queue.
const POOL_SIZE = 2;
require('./support/pool-size').usePoolSize(POOL_SIZE);

const test = require('node:test');
const assert = require('node:assert/strict');
const { addon, FAST, SALT } = require('./support/addon');

const { hash, hashRaw, verify, hashSync, hashRawSync, verifySync } = addon;

// Each holds a worker for a good fraction of a second, also where the
// engine is fastest (a kept piece, no page faults) and the rejection slowest
// to arrive (under wine).
const HEAVY = Object.freeze({ memoryCost: 65536, timeCost: 12 });
// Memory cost 1 fails inside the computation: a call with it that rejects
// with the cancellation error never got that far.
const WOULD_FAIL = Object.freeze({ memoryCost: 1, timeCost: 1 });

function occupyPool() {
  let finished = 0;
  const all = Promise.all(
    Array.from({ length: POOL_SIZE }, (_, i) => hashRaw(`blocker-${i}`, HEAVY).then(() => finished++))
  );
  return { all, finished: () => finished };
}

function isCancellation(error) {
  assert.ok(error instanceof Error);
  assert.equal(error.name, 'AbortError');
  assert.equal(error.message, 'AbortError');
  assert.equal(error.code, 'Cancelled');
  assert.ok(!('cause' in error));
  return true;
}

const delay = (ms) => new Promise((resolve) => setTimeout(resolve, ms));

test('a queued call whose signal fires rejects with the cancellation error and computes nothing', async () => {
  const stored = hashSync('pw', FAST);
  const forms = [
    ['hash', (signal) => hash('pw', WOULD_FAIL, signal)],
    ['hashRaw', (signal) => hashRaw('pw', WOULD_FAIL, signal)],
    ['verify', (signal) => verify('$argon2id$v=19$m=1,t=1,p=1$c2FsdHNhbHQ$aGFzaGhhc2hoYXNo', 'pw', undefined, signal)],
  ];
  for (const [label, call] of forms) {
    const blockers = occupyPool();
    const controller = new AbortController();
    const other = new AbortController();
    const withdrawn = call(controller.signal);
    // Same queue, another signal and no signal: both still run.
    const bystanders = [hash('pw', { ...FAST, salt: SALT }, other.signal), verify(stored, 'pw')];
    controller.abort();

    await assert.rejects(withdrawn, isCancellation, label);
    // It was rejected straight from the queue, not after a worker freed up.
    assert.equal(blockers.finished(), 0, `${label}: rejected while the pool was still busy`);
    assert.deepEqual(await Promise.all(bystanders), [hashSync('pw', { ...FAST, salt: SALT }), true], label);
    await blockers.all;
  }
});

test('a signal that fires once the computation has started, or has finished, changes nothing', async () => {
  // The pool is idle, so the call starts at once; it takes far longer than the wait.
  const options = { memoryCost: 65536, timeCost: 2, salt: SALT };
  const running = new AbortController();
  const started = hashRaw('pw', options, running.signal);
  await delay(100);
  running.abort();
  assert.deepEqual(await started, hashRawSync('pw', options));

  const finished = new AbortController();
  const encoded = await hash('pw', { ...FAST, salt: SALT }, finished.signal);
  finished.abort();
  assert.equal(encoded, hashSync('pw', { ...FAST, salt: SALT }));
});

test('no signal, undefined, null and a signal aborted before the call all run normally', async () => {
  const stored = hashSync('pw', FAST);
  const options = { ...FAST, salt: SALT };
  for (const signal of [[], [undefined], [null], [AbortSignal.abort()]]) {
    const blockers = occupyPool();
    const results = await Promise.all([
      hash('pw', options, ...signal),
      hashRaw('pw', options, ...signal),
      verify(stored, 'pw', undefined, ...signal),
      verify(stored, 'wrong', undefined, ...signal),
    ]);
    assert.deepEqual(results, [hashSync('pw', options), hashRawSync('pw', options), true, false], String(signal));
    await blockers.all;
  }
});

test("the signal's onabort becomes the module's handler; other listeners are left alone", async () => {
  const controller = new AbortController();
  const { signal } = controller;
  let ownHandlerCalls = 0;
  let listenerCalls = 0;
  const own = () => ownHandlerCalls++;
  signal.onabort = own;
  signal.addEventListener('abort', () => listenerCalls++);

  await hash('pw', FAST, signal);
  const first = signal.onabort;
  assert.equal(typeof first, 'function');
  assert.notEqual(first, own);
  assert.equal(first.name, 'onabort');
  await hashRaw('pw', FAST, signal);
  assert.notEqual(signal.onabort, first, 'every call installs a new function');
  assert.equal(signal.onabort.name, 'onabort');

  controller.abort();
  assert.equal(ownHandlerCalls, 0, 'the replaced handler is not called');
  assert.equal(listenerCalls, 1);

  // The signal is read before the text check, so a verify that fails on
  // its stored string has still installed the handler.
  const late = new AbortController();
  assert.throws(() => verify(new Uint8Array([0xff]), 'pw', undefined, late.signal), {
    message: 'invalid utf-8 sequence',
  });
  assert.equal(late.signal.onabort.name, 'onabort');
});

test('one signal withdraws every queued call it serves, passing over those that settled', async () => {
  const controller = new AbortController();
  const { signal } = controller;
  // Two workers: the first blocker holds one; the short call finishes on the
  // other, which then takes the second blocker; the last two calls wait.
  const first = hashRaw('blocker-a', HEAVY);
  const early = hash('pw', { ...FAST, salt: SALT }, signal);
  const second = hashRaw('blocker-b', HEAVY);
  const queued = [hashRaw('pw', WOULD_FAIL, signal), verify(hashSync('pw', FAST), 'pw', undefined, signal)];
  const outcomes = queued.map((p) => p.then(() => 'resolved', (error) => isCancellation(error) && 'cancelled'));

  // The early call's entry comes first in the signal's list and is settled now.
  assert.equal(await early, hashSync('pw', { ...FAST, salt: SALT }));
  controller.abort();
  assert.deepEqual(await Promise.all(outcomes), ['cancelled', 'cancelled']);
  await Promise.all([first, second]);
});

test('a long-lived signal serves calls made long after its earlier ones settled', async () => {
  const controller = new AbortController();
  const { signal } = controller;
  for (let round = 0; round < 20; round++) {
    await Promise.all(Array.from({ length: 25 }, (_, i) => hash(`pw-${round}-${i}`, FAST, signal)));
  }
  const blockers = occupyPool();
  const withdrawn = hash('pw', WOULD_FAIL, signal);
  controller.abort();
  await assert.rejects(withdrawn, isCancellation);
  await blockers.all;
});

test('onabort called by hand: harmless after settling, refused for a foreign this', async () => {
  const controller = new AbortController();
  const { signal } = controller;
  await Promise.all([hash('pw', FAST, signal), verify(hashSync('pw', FAST), 'pw', FAST, signal)]);
  const handler = signal.onabort;
  assert.equal(signal.onabort(), undefined);
  assert.equal(handler.call(signal, new Event('abort')), undefined);
  controller.abort();
  assert.equal(signal.onabort(), undefined);

  for (const foreign of [{}, new AbortController().signal, undefined, 7]) {
    assert.throws(() => handler.call(foreign), (error) => {
      assert.equal(error.message, 'Unwrap async_task from AbortSignal failed');
      assert.equal(typeof error.code, 'string');
      return true;
    });
  }

  // By hand on a call that is still queued, it withdraws it like the signal would.
  const blockers = occupyPool();
  const standIn = {};
  const withdrawn = hash('pw', WOULD_FAIL, standIn);
  assert.equal(standIn.onabort.name, 'onabort');
  standIn.onabort();
  standIn.onabort(); // a second time finds it withdrawn already
  await assert.rejects(withdrawn, isCancellation);
  await blockers.all;
});

test('a signal argument that cannot carry the list, or whose onabort setter throws, is thrown at once', () => {
  for (const signal of [5, 'signal', true, Symbol('s')]) {
    assert.throws(() => hash('pw', FAST, signal), { message: 'Wrap AbortSignal failed', code: 'InvalidArg' });
  }
  const mine = new Error('no handlers here');
  const refusing = {
    set onabort(_) {
      throw mine;
    },
  };
  assert.throws(() => hashRaw('pw', FAST, refusing), (error) => error === mine);
  // The failed call left nothing that a later one trips over.
  assert.throws(() => hashRaw('pw', FAST, refusing), (error) => error === mine);
});
