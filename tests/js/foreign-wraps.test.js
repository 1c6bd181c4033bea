'use strict';
// Signals that are not this module's to keep: an object another add-on has
// wrapped (tests/addons/foreign_wrap.cc stands in for one) and a signal
// shared with a second copy of this add-on, loaded from another path as two
// versions of the package in one node_modules would be. Their records are
// never read or freed here; a call made with such a signal runs without it.
const POOL_SIZE = 2;
require('./support/pool-size').usePoolSize(POOL_SIZE);

const test = require('node:test');
const assert = require('node:assert/strict');
const fs = require('node:fs');
const os = require('node:os');
const path = require('node:path');
const v8 = require('node:v8');
const vm = require('node:vm');
const { addon, addonPath, FAST, SALT } = require('./support/addon');

const foreignPath = path.join(path.dirname(addonPath), 'foreign_wrap.node');
const skipForeign = !fs.existsSync(foreignPath) && `no ${foreignPath} (built with the C++ tests)`;
const foreign = skipForeign ? null : require(foreignPath);

// A second copy of the add-on file: the loader maps it again, with its own
// statics and its own allocator.
const copyDir = fs.mkdtempSync(path.join(os.tmpdir(), 'fast-argon2-copy-'));
const copyPath = path.join(copyDir, path.basename(addonPath));
fs.copyFileSync(addonPath, copyPath);
const other = require(copyPath);
process.on('exit', () => {
  try {
    fs.rmSync(copyDir, { recursive: true, force: true });
  } catch {
    // Windows keeps the file of a loaded module (this one pins itself): left in the temporary folder.
  }
});

const HEAVY = Object.freeze({ memoryCost: 65536, timeCost: 4 });
// Fails inside the computation: rejecting with the cancellation error
// instead shows the call was withdrawn.
const WOULD_FAIL = Object.freeze({ memoryCost: 1, timeCost: 1 });
const OPTIONS = Object.freeze({ ...FAST, salt: SALT });

function occupyPool() {
  return Promise.all(Array.from({ length: POOL_SIZE }, (_, i) => addon.hashRaw(`blocker-${i}`, HEAVY)));
}

const outcome = (promise) =>
  promise.then(
    (value) => ({ value }),
    (error) => ({ cancelled: error.code === 'Cancelled' && error.name === 'AbortError', error })
  );

async function collectGarbage() {
  v8.setFlagsFromString('--expose-gc');
  const gc = vm.runInNewContext('gc');
  for (let round = 0; round < 5; round++) {
    gc();
    await new Promise((resolve) => setImmediate(resolve));
  }
}

test("a signal another add-on wrapped keeps its record; the call runs, and firing it withdraws nothing", { skip: skipForeign }, async () => {
  const expected = addon.hashSync('pw', OPTIONS);
  const stored = addon.hashSync('pw', FAST);
  const calls = [
    ['hash', (signal) => addon.hash('pw', OPTIONS, signal), expected],
    ['hashRaw', (signal) => addon.hashRaw('pw', OPTIONS, signal), addon.hashRawSync('pw', OPTIONS)],
    ['verify', (signal) => addon.verify(stored, 'pw', undefined, signal), true],
  ];
  const controllers = [];
  for (const [label, call, result] of calls) {
    for (const make of [() => new AbortController(), () => ({ signal: {}, abort() {} })]) {
      const controller = make();
      controllers.push(controller);
      const { signal } = controller;
      foreign.wrap(signal);
      const own = () => {};
      signal.onabort = own;
      const blockers = occupyPool();
      const pending = outcome(call(signal));
      controller.abort();
      assert.deepEqual(await pending, { value: result }, label);
      assert.equal(signal.onabort, own, `${label}: the signal is left as it was`);
      assert.ok(foreign.intact(signal), `${label}: the other add-on's record is untouched`);
      await blockers;
    }
  }

  // The module's handler, called with such an object as `this`, refuses it.
  const mine = new AbortController();
  await addon.hash('pw', FAST, mine.signal);
  for (const { signal } of controllers) {
    assert.throws(() => mine.signal.onabort.call(signal), {
      message: 'Unwrap async_task from AbortSignal failed',
      code: 'InvalidArg',
    });
    assert.ok(foreign.intact(signal));
  }

  // An object the other add-on tagged without wrapping is not wrapped here
  // either: it can still take the other add-on's record afterwards.
  const tagged = {};
  foreign.tag(tagged);
  assert.equal(await addon.hash('pw', OPTIONS, tagged), expected);
  assert.equal(tagged.onabort, undefined);
  foreign.wrap(tagged);
  assert.ok(foreign.intact(tagged));

  // Each record is freed by its own finalizer (the other add-on's aborts
  // the process on a record that is not its own).
  controllers.length = 0;
  await collectGarbage();
});

test('two copies of the add-on sharing one signal keep apart: each withdraws only its own calls', async () => {
  assert.notEqual(other, addon, 'the copy is a module of its own');
  for (const [first, second] of [
    [addon, other],
    [other, addon],
  ]) {
    const controller = new AbortController();
    const { signal } = controller;
    const blockers = occupyPool();
    // The first copy to see the signal claims it; the other's calls run.
    const owned = [outcome(first.hash('pw', WOULD_FAIL, signal)), outcome(first.hashRaw('pw', WOULD_FAIL, signal))];
    const handler = signal.onabort;
    const unowned = [outcome(second.hash('pw', OPTIONS, signal)), outcome(second.verify(addon.hashSync('pw', FAST), 'pw', undefined, signal))];
    assert.equal(signal.onabort, handler, "the second copy leaves the first one's handler in place");
    controller.abort();

    for (const { cancelled } of await Promise.all(owned)) assert.ok(cancelled, 'the owning copy withdraws its queued calls');
    assert.deepEqual(await Promise.all(unowned), [{ value: addon.hashSync('pw', OPTIONS) }, { value: true }]);
    await blockers;

    // Nor does one copy's handler walk the other's list.
    const secondSignal = new AbortController().signal;
    await second.hash('pw', FAST, secondSignal);
    assert.throws(() => secondSignal.onabort.call(signal), { message: 'Unwrap async_task from AbortSignal failed' });
    assert.equal(signal.onabort(), undefined, "the owner's handler still serves it");
  }
  await collectGarbage();
});
