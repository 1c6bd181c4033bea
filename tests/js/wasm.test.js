'use strict';
// fast-argon2/wasm: both modules (simd128 and without SIMD) against the
// known answers and against each other, and the package entry against the
// add-on, answer for answer and error for error.
const test = require('node:test');
const assert = require('node:assert/strict');
const fs = require('node:fs');
const path = require('node:path');
const { inspect, isDeepStrictEqual } = require('node:util');
const { randomFillSync, randomBytes } = require('node:crypto');
const { addon, loadVectors, optionsOf, passwordArgument, FAST, SALT } = require('./support/addon');

const root = path.join(__dirname, '..', '..');
const prebuilt = path.join(root, 'prebuilds', 'wasm32');
const engine = require('../../lib/wasm/engine.js');
const built = fs.existsSync(path.join(prebuilt, 'fast_argon2.wasm'));
const skip = !built && 'no WebAssembly build: node scripts/build-wasm.js';
const wasm = built ? require('../../lib/wasm') : null;

// Each module on its own, whatever the host would pick.
function runnerOf(file) {
  return engine.createRunner(new WebAssembly.Module(fs.readFileSync(path.join(prebuilt, file))), randomFillSync);
}
const syncOver = (file) => engine.syncExports(runnerOf(file), Buffer.from);

test('each module reproduces every known answer', { skip }, () => {
  const vectors = loadVectors();
  for (const file of ['fast_argon2.wasm', 'fast_argon2_nosimd.wasm']) {
    const { hashRawSync, hashSync, verifySync } = syncOver(file);
    for (const c of vectors) {
      const password = passwordArgument(c.password);
      if (c.data.length === 0) {
        assert.equal(hashRawSync(password, optionsOf(c)).toString('hex'), c.tag.toString('hex'), `${file} ${c.label}`);
        assert.equal(hashSync(password, optionsOf(c)), c.encoded, `${file} ${c.label}`);
      }
      const secret = c.secret.length > 0 ? { secret: c.secret } : undefined;
      assert.deepEqual(outcome(() => verifySync(c.encoded, password, secret)), outcome(() => addon.verifySync(c.encoded, password, secret)), `${file} ${c.label} verify`);
    }
  }
});

test('the simd128 kernel matches the portable one bit for bit on random inputs', { skip }, () => {
  assert.equal(runnerOf('fast_argon2.wasm').blockKernel(), 'simd128');
  assert.equal(runnerOf('fast_argon2_nosimd.wasm').blockKernel(), 'portable');
  const simd = syncOver('fast_argon2.wasm');
  const portable = syncOver('fast_argon2_nosimd.wasm');
  for (let trial = 0; trial < 40; trial++) {
    const [a, b, c] = randomBytes(3);
    const options = {
      algorithm: a % 3,
      version: b % 2,
      parallelism: 1 + (c % 4),
      memoryCost: 8 * (1 + (c % 4)) + (a % 40),
      timeCost: 1 + (b % 3),
      outputLen: 4 + (a % 60),
      salt: randomBytes(8 + (b % 24)),
      ...(c % 2 ? { secret: randomBytes(c % 33) } : {}),
    };
    const password = randomBytes(a % 70);
    assert.deepEqual(simd.hashRawSync(password, options), portable.hashRawSync(password, options), JSON.stringify(options));
  }
});

// Each on an instance of its own: a hash leaves no password, secret or raw
// tag behind, and a verification no password, secret or recomputed tag (the
// stored tag, decoded from the string it was given, is no secret).
test('nothing secret is left in linear memory after a call', { skip }, () => {
  const secret = Buffer.from('a secret to find in memory');
  const options = { memoryCost: 64, timeCost: 1, parallelism: 2, outputLen: 48, secret, salt: SALT };
  const password = 'a password to find in memory';
  const wrong = 'another password to find';
  const absent = (runner, found) => {
    const memory = Buffer.from(runner.linearMemory());
    for (const [what, bytes] of Object.entries(found)) {
      assert.equal(memory.indexOf(Buffer.from(bytes).subarray(0, 16)), -1, `the ${what} is still in linear memory`);
    }
  };
  const hashing = runnerOf('fast_argon2.wasm');
  const { hashRawSync, hashSync } = engine.syncExports(hashing, Buffer.from);
  const tag = hashRawSync(password, options);
  const encoded = hashSync(password, options);
  absent(hashing, { password, secret, tag });

  const wrongTag = syncOver('fast_argon2.wasm').hashRawSync(wrong, options);
  const verifying = runnerOf('fast_argon2.wasm');
  assert.equal(engine.syncExports(verifying).verifySync(encoded, wrong, { secret }), false);
  absent(verifying, { password: wrong, secret, 'recomputed tag': wrongTag });
});

// Regrowing linear memory costs a page fault per 4 KiB, so an instance is
// kept while calls need its memory, and dropped when idle or after a one-off.
test('an instance is kept for repeated sizes and dropped after a one-off or when idle', { skip }, async () => {
  const module = new WebAssembly.Module(fs.readFileSync(path.join(prebuilt, 'fast_argon2.wasm')));
  const runner = engine.createRunner(module, randomFillSync, { idleMs: 200 });
  const { hashRawSync, verifySync, hashSync } = engine.syncExports(runner);
  const MiB = 1024 * 1024;
  const at = (memoryCost) => hashRawSync('pw', { memoryCost, timeCost: 1 });
  at(65536);
  const grown = runner.linearMemory().byteLength;
  assert.ok(grown > 64 * MiB, 'a 64 MiB hash grows memory past 64 MiB');
  for (let i = 0; i < 3; i++) at(65536);
  at(19456); // the default size, given and not
  hashRawSync('pw', { timeCost: 1 });
  assert.equal(runner.instancesStarted(), 1);
  assert.equal(runner.linearMemory().byteLength, grown, 'repeated and smaller hashes do not grow memory');

  // A verification counts with the cost its stored string names.
  const stored = hashSync('pw', { memoryCost: 131072, timeCost: 1 });
  assert.ok(runner.linearMemory().byteLength > 128 * MiB);
  for (let i = 0; i < 3; i++) assert.equal(verifySync(stored, 'pw'), true);
  assert.equal(runner.instancesStarted(), 1, 'verifying at the size it grew to keeps it');
  const kept = [];
  for (let i = 0; i < 4; i++) {
    at(8192);
    kept.push(runner.linearMemory() !== null);
  }
  assert.deepEqual(kept, [true, true, true, false], 'dropped once the last four calls needed far less');
  at(8192);
  assert.equal(runner.instancesStarted(), 2);
  assert.ok(runner.linearMemory().byteLength < 32 * MiB, 'the fresh instance grew only to what it needs');

  await new Promise((resolve) => setTimeout(resolve, 400));
  assert.equal(runner.linearMemory(), null, 'an idle instance is dropped');
  at(8);
  assert.equal(runner.instancesStarted(), 3);
});

test('the package entry picks the SIMD module where the host validates SIMD', () => {
  assert.equal(engine.moduleFile(() => true), 'fast_argon2.wasm');
  assert.equal(engine.moduleFile(() => false), 'fast_argon2_nosimd.wasm');
  assert.equal(engine.moduleFile(), 'fast_argon2.wasm', 'Node.js has 128-bit SIMD');
});

test('exports: the add-on\'s functions and enumerations, in its order', { skip }, () => {
  assert.deepEqual(Object.keys(wasm), Object.keys(addon).filter((k) => !k.endsWith('Task')));
  for (const name of ['Algorithm', 'Version']) {
    assert.deepEqual(Object.getOwnPropertyDescriptors(wasm[name]), Object.getOwnPropertyDescriptors(addon[name]));
  }
});

// Whatever a call gives: the value, or the error's class, name, message
// and code. A getter's own exception comes through as it was thrown.
function outcome(call) {
  try {
    const value = call();
    // Results with a drawn salt: a raw tag's length, an encoded hash's
    // parameters (the known answers check the bytes).
    if (Buffer.isBuffer(value)) return { value: `buffer of ${value.length}` };
    if (typeof value === 'string') return { value: value.split('$').slice(0, 4).join('$') };
    return { value };
  } catch (error) {
    return {
      error: Object.getPrototypeOf(error).constructor.name,
      name: error.name,
      message: error.message,
      code: error.code,
      keys: Object.getOwnPropertyNames(error).sort(),
    };
  }
}

test('every argument and option case answers as the add-on does', { skip }, () => {
  const stored = addon.hashSync('pw', { ...FAST, salt: SALT });
  const thrown = new RangeError('from a getter');
  const badUtf8 = new Uint8Array([0xc3, 0x28]);
  const detach = (view) => (structuredClone(view.buffer, { transfer: [view.buffer] }), view);
  const detached = detach(new Uint8Array(16).fill(1));
  const detachedLater = new Uint8Array(16).fill(2);
  const passwords = [
    'pw', 'é\u{1F600}', '\ud800', '', new Uint8Array([0, 255]), Buffer.from('pw'), new Uint8Array(new ArrayBuffer(8), 2, 3),
    42, null, undefined, {}, [1], new Int8Array(2), new Uint8ClampedArray(2), new DataView(new ArrayBuffer(2)), new ArrayBuffer(2),
    Symbol('s'), 1n, detached,
  ];
  const values = ['x', null, true, {}, Symbol('v'), 1n, () => 1, 1.9, -0, NaN, Infinity, 2 ** 32 + 9];
  const options = [
    undefined, null, 5, 'text', true, Symbol('o'), [], FAST,
    ...values.flatMap((v) => [
      { ...FAST, outputLen: v }, { ...FAST, timeCost: v }, { ...FAST, parallelism: v }, { ...FAST, algorithm: v },
      { ...FAST, version: v }, { ...FAST, secret: v }, { ...FAST, salt: v },
    ]),
    { ...FAST, memoryCost: 'x' }, { ...FAST, memoryCost: 15, parallelism: 2 }, { ...FAST, parallelism: 536870912 },
    { ...FAST, algorithm: 3 }, { ...FAST, algorithm: -1 }, { ...FAST, version: 2 }, { ...FAST, algorithm: 0, version: 0 },
    { ...FAST, salt: SALT.subarray(0, 7) }, { ...FAST, salt: SALT }, { ...FAST, salt: new Uint8Array(0) },
    { ...FAST, salt: new Int16Array(8) }, { ...FAST, salt: new Float64Array(2) }, { ...FAST, secret: new Uint8Array(0) },
    { ...FAST, secret: Buffer.from('key'), salt: SALT, outputLen: 64 },
    { ...FAST, secret: detached }, { ...FAST, salt: detached },
    { ...FAST, secret: detachedLater, get salt() { detach(detachedLater); return SALT; } },
    { get memoryCost() { throw thrown; } },
    { ...FAST, get salt() { throw thrown; }, timeCost: 0 },
    Object.create({ ...FAST, salt: SALT, outputLen: 7 }),
  ];
  const calls = [];
  for (const o of options) {
    calls.push(['hashRawSync', 'pw', o], ['hashSync', 'pw', o], ['verifySync', stored, 'pw', o]);
  }
  for (const p of passwords) {
    calls.push(['hashRawSync', p, { ...FAST, salt: SALT }], ['verifySync', stored, p], ['verifySync', p, 'pw']);
  }
  const encodings = [
    '', 'garbage', '$argon2id$v=19$m=19456', stored.replace('m=8', 'm=08'), stored.replace('argon2id', 'argon2x'),
    stored.slice(0, -1), `${stored}A`, stored.replace('t=1', 't=0'), stored.replace('v=19', 'v=18'), Buffer.from(stored),
  ];
  for (const e of encodings) calls.push(['verifySync', e, 'pw'], ['verifySync', e, 'px']);
  calls.push(['verifySync', badUtf8, 'pw'], ['verifySync', stored, badUtf8], ['verifySync', badUtf8, badUtf8]);
  calls.push(['hashSync'], ['verifySync'], ['hashRawSync', 'pw', { ...FAST, salt: SALT }, 'extra']);
  for (const [name, ...args] of calls) {
    const expected = outcome(() => addon[name](...args));
    const seen = outcome(() => wasm[name](...args));
    if (!isDeepStrictEqual(seen, expected)) assert.deepEqual(seen, expected, `${name} ${inspect(args)}`);
    if (expected.error === 'RangeError') assert.throws(() => wasm[name](...args), (e) => e === thrown);
  }
});

test('the asynchronous forms throw what the add-on throws before queueing, signals included', { skip }, async () => {
  const settled = [];
  // A Promise is 'queued' (and awaited, so that nothing is left running).
  const started = (api, name, args) =>
    outcome(() => {
      const promise = api[name](...args);
      settled.push(promise.catch(() => {}));
      return 'queued';
    });
  const signals = [undefined, null, 5, 'x', true, Symbol('s'), {}, Object.freeze({}), new Proxy({}, { set() { throw new RangeError('no'); } })];
  const calls = [
    ['hash', 42], ['hashRaw', 'pw', { timeCost: 'x' }], ['verify', 'x', new Uint8Array([0xff])], ['verify', 1, 'pw'],
    ['hash', 'pw', { algorithm: 7 }], ['hashRaw', 'pw', { memoryCost: 7 }],
    ...signals.flatMap((signal) => [['hash', 'pw', FAST, signal], ['verify', 'x', 'pw', undefined, signal]]),
  ];
  for (const [name, ...args] of calls) {
    assert.deepEqual(started(wasm, name, args), started(addon, name, args), `${name} ${inspect(args)}`);
  }
  await Promise.all(settled);
});

test('options are read in the add-on\'s order, each getter once, none after the first bad key', { skip }, () => {
  const recording = (options, log) =>
    new Proxy(options, {
      get(target, key) {
        log.push(String(key));
        return target[key];
      },
    });
  // One with a bad key, and one whose keys all read: the engine keeps its own list of them.
  for (const options of [{ ...FAST, timeCost: 'bad', salt: SALT }, { ...FAST, salt: SALT, secret: SALT }]) {
    const logs = [[], []];
    assert.deepEqual(
      outcome(() => wasm.hashSync('pw', recording(options, logs[0]))),
      outcome(() => addon.hashSync('pw', recording(options, logs[1]))),
    );
    assert.deepEqual(logs[0], logs[1]);
  }
});

test('the asynchronous forms: the same answers, conversion errors thrown, limits rejected, queued calls aborted', { skip }, async () => {
  const stored = await wasm.hash('pw', { ...FAST, salt: SALT });
  assert.equal(stored, addon.hashSync('pw', { ...FAST, salt: SALT }));
  assert.deepEqual(await wasm.hashRaw('pw', { ...FAST, salt: SALT }), addon.hashRawSync('pw', { ...FAST, salt: SALT }));
  assert.ok(Buffer.isBuffer(await wasm.hashRaw('pw', FAST)));
  assert.deepEqual(await Promise.all([wasm.verify(stored, 'pw'), wasm.verify(stored, 'px')]), [true, false]);
  assert.throws(() => wasm.hash(42), { message: 'Value is none of these types `String`, `Uint8Array`, ', code: 'InvalidArg' });
  assert.throws(() => wasm.verify(stored, 'pw', { timeCost: 'x' }), { code: 'NumberExpected' });
  await assert.rejects(wasm.hash('pw', { memoryCost: 7 }), { message: 'Memory cost is too small', code: 'InvalidArg' });

  // One call runs at a time: the first holds the Worker while the second,
  // whose signal fires, still waits, and the third goes on to run.
  const controller = new AbortController();
  const running = wasm.hashRaw('pw', { memoryCost: 32768, timeCost: 3 });
  const withdrawn = wasm.hash('pw', { memoryCost: 1, timeCost: 1 }, controller.signal);
  const bystander = wasm.verify(stored, 'pw', undefined, new AbortController().signal);
  controller.abort();
  await assert.rejects(withdrawn, (error) => {
    assert.equal(error.name, 'AbortError');
    assert.equal(error.message, 'AbortError');
    assert.equal(error.code, 'Cancelled');
    return true;
  });
  assert.equal((await running).length, 32);
  assert.equal(await bystander, true);
});

test('working memory linear memory cannot hold is "Memory allocation error", not a trap', { skip }, async () => {
  const expected = { message: 'Memory allocation error', code: 'GenericFailure' };
  assert.throws(() => wasm.hashRawSync('pw', { memoryCost: 4194304, timeCost: 1 }), expected);
  assert.throws(() => wasm.verifySync('$argon2id$v=19$m=4294967295,t=1,p=1$c2FsdHNhbHQ$AAAAAAAAAAAAAAAAAAAAAA', 'pw'), expected);
  await assert.rejects(wasm.hash('pw', { memoryCost: 4194304, timeCost: 1, parallelism: 4 }), expected);
  // The module is still usable afterwards.
  assert.equal(wasm.hashSync('pw', { ...FAST, salt: SALT }), addon.hashSync('pw', { ...FAST, salt: SALT }));
});

// The module weighs working memory against what its host reads (in Node.js,
// lib/info.js by the add-on's rules), here given outright: a figure that
// leaves no room refuses at once with the add-on's error, an unknown one (a
// browser's, a host that fails to read) leaves only linear memory's
// ceiling, and memory the live instance freed is room again.
test("the module weighs working memory against the host's memory figures", { skip }, () => {
  const MiB = 2 ** 20;
  const file = engine.moduleFile();
  const module = new WebAssembly.Module(fs.readFileSync(path.join(prebuilt, file)));
  const over = (reading) => engine.syncExports(engine.createRunner(module, randomFillSync, { readMemory: reading }), Buffer.from);
  const hash = (exports, mib) => outcome(() => exports.hashRawSync('pw', { memoryCost: mib * 1024, timeCost: 1, salt: SALT }).length);
  const refusedError = outcome(() => addon.hashRawSync('pw', { memoryCost: 2 ** 32 - 1, salt: SALT }));
  const rows = [
    ['nothing known', () => ({}), 32],
    ['the host fails to read', () => { throw new Error('EACCES'); }, 32],
    ['group room', () => ({ cgroupRoomBytes: 20 * MiB }), refusedError],
    ['available memory', () => ({ availableBytes: 20 * MiB }), refusedError],
    ['group limit less the resident set', () => ({ cgroupBytes: 60 * MiB, residentBytes: 40 * MiB }), refusedError],
    ['the RAM less the resident set', () => ({ physicalBytes: 60 * MiB, residentBytes: 40 * MiB }), refusedError],
    ['room enough', () => ({ cgroupBytes: 4096 * MiB, cgroupRoomBytes: 4000 * MiB, availableBytes: 4000 * MiB, residentBytes: 40 * MiB }), 32],
  ];
  for (const [why, reading, expected] of rows) {
    assert.deepEqual(hash(over(reading), 24), typeof expected === 'number' ? { value: expected } : expected, why);
  }
  // 24 MiB hashed with room, then none left: the freed 24 MiB of the kept
  // instance serve the next, a larger one is refused.
  let room = 4000 * MiB;
  const exports = over(() => ({ cgroupRoomBytes: room }));
  assert.deepEqual(hash(exports, 24), { value: 32 });
  room = 0;
  assert.deepEqual(hash(exports, 24), { value: 32 }, 'what the instance freed');
  assert.deepEqual(hash(exports, 40), refusedError, 'more than it freed');
});
