'use strict';
// Reading the options object: key order, the first-failure rule, defaults,
// the enumerations, and the release of the references to secret and salt.
const test = require('node:test');
const assert = require('node:assert/strict');
const v8 = require('node:v8');
const vm = require('node:vm');
const { addon, FAST, SALT } = require('./support/addon');

const { hashRawSync, hashSync, verifySync, Algorithm, Version } = addon;
// The order the add-on reads them in: the rules' order (lib/rules.json).
const KEYS = require('../../lib/rules.json').optionKeys;
const fails = (message, code) => (error) => {
  assert.equal(error.message, message);
  assert.equal(error.code, code);
  return true;
};

// Records every property lookup the reader makes, in order.
function recording(target) {
  const seen = [];
  const proxy = new Proxy(target, {
    get(object, key, receiver) {
      seen.push(key);
      return Reflect.get(object, key, receiver);
    },
  });
  return { proxy, seen };
}

test('keys are looked up once each, in their fixed order, for every export', () => {
  const encoded = hashSync('pw', FAST);
  const calls = [
    (options) => hashSync('pw', options),
    (options) => hashRawSync('pw', options),
    (options) => verifySync(encoded, 'pw', options),
  ];
  for (const call of calls) {
    const { proxy, seen } = recording({ ...FAST, salt: SALT, secret: Buffer.from('k') });
    call(proxy);
    assert.deepEqual(seen, KEYS);
  }
});

test('the first failure ends the read: later getters never run', () => {
  const boom = new Error('getter says no');
  const ran = [];
  const options = {};
  for (const key of KEYS) {
    Object.defineProperty(options, key, {
      get() {
        ran.push(key);
        if (key === 'timeCost') throw boom;
        return undefined;
      },
    });
  }
  assert.throws(() => hashSync('pw', options), (error) => error === boom);
  assert.deepEqual(ran, ['memoryCost', 'timeCost']);

  // Anything JavaScript throws comes through untouched, not wrapped.
  for (const thrown of ['a string', 42, null, Object.assign(new TypeError('typed'), { extra: 1 })]) {
    const getterThrows = { get memoryCost() { throw thrown; } };
    for (const call of [() => hashSync('pw', getterThrows), () => verifySync('x', 'pw', getterThrows)]) {
      assert.throws(call, (error) => error === thrown);
    }
  }

  // Two bad keys: only the first is reported, and the second is never read.
  const { proxy, seen } = recording({ memoryCost: '8', salt: 'bad' });
  assert.throws(() => hashSync('pw', proxy),
    fails('Failed to convert napi value String into uint32_t on Options.memoryCost', 'NumberExpected'));
  assert.deepEqual(seen, ['memoryCost']);
});

test('absent options: missing, undefined, null, {}, undefined keys and wrappers', () => {
  const salted = { salt: SALT };
  const expected = hashSync('pw', salted);
  assert.match(expected, /^\$argon2id\$v=19\$m=19456,t=2,p=1\$MDEyMzQ1Njc4OWFiY2RlZg\$/);
  const noKeys = [undefined, null, {}, { memoryCost: undefined, algorithm: undefined }, 5, 'text', true];
  for (const options of noKeys) {
    // Without a salt key the salt is random, so compare the parameter fields.
    assert.match(hashSync('pw', options), /^\$argon2id\$v=19\$m=19456,t=2,p=1\$[^$]{22}\$[^$]{43}$/);
  }
  assert.match(hashSync('pw'), /^\$argon2id\$v=19\$m=19456,t=2,p=1\$/);
  assert.equal(hashSync('pw', { ...salted, secret: undefined, version: undefined }), expected);
  // Inherited keys and getters count like own ones.
  const inherited = Object.create({ ...FAST, salt: SALT });
  assert.equal(hashSync('pw', inherited), hashSync('pw', { ...FAST, salt: SALT }));
  // An empty secret is no secret.
  assert.equal(hashSync('pw', { ...salted, secret: new Uint8Array(0) }), expected);
});

test('enumeration keys: members by position, anything else refused', () => {
  const base = { ...FAST, salt: SALT };
  assert.match(hashSync('pw', { ...base, algorithm: Algorithm.Argon2d }), /^\$argon2d\$v=19\$/);
  assert.match(hashSync('pw', { ...base, algorithm: Algorithm.Argon2i }), /^\$argon2i\$v=19\$/);
  assert.match(hashSync('pw', { ...base, version: Version.V0x10 }), /^\$argon2id\$v=16\$/);
  assert.equal(hashSync('pw', { ...base, algorithm: 2.5 }), hashSync('pw', base), '2.5 truncates to Argon2id');

  const rows = [
    [{ algorithm: 3 }, 'value `3` does not match any variant of enum `Algorithm` on Options.algorithm'],
    [{ algorithm: -1 }, 'value `-1` does not match any variant of enum `Algorithm` on Options.algorithm'],
    [{ algorithm: 2 ** 31 }, 'value `-2147483648` does not match any variant of enum `Algorithm` on Options.algorithm'],
    [{ version: 19 }, 'value `19` does not match any variant of enum `Version` on Options.version'],
    [{ version: 2 }, 'value `2` does not match any variant of enum `Version` on Options.version'],
  ];
  for (const [options, message] of rows) {
    assert.throws(() => hashSync('pw', { ...base, ...options }), fails(message, 'InvalidArg'));
  }
  assert.throws(() => hashSync('pw', { algorithm: 'Argon2id' }),
    fails('Failed to convert napi value into enum `Algorithm`. NumberExpected, ' +
      'Failed to convert napi value String into int32_t on Options.algorithm', 'NumberExpected'));
});

test('each unsigned key carries its own suffix; null is not absent', () => {
  for (const key of ['memoryCost', 'timeCost', 'outputLen', 'parallelism']) {
    assert.throws(() => hashRawSync('pw', { [key]: null }),
      fails(`Failed to convert napi value Null into uint32_t on Options.${key}`, 'NumberExpected'));
  }
});

test('verifySync reads and type-checks every key but uses only the secret', () => {
  const secret = Buffer.from('pepper');
  const encoded = hashSync('pw', { ...FAST, secret });
  const ignored = { timeCost: 0, memoryCost: 1, outputLen: 1, parallelism: 0, algorithm: Algorithm.Argon2d,
    version: Version.V0x10, salt: new Uint8Array(1) };
  assert.equal(verifySync(encoded, 'pw', { ...ignored, secret }), true);
  assert.equal(verifySync(encoded, 'pw', ignored), false);
  assert.throws(() => verifySync(encoded, 'pw', { secret, timeCost: '1' }),
    fails('Failed to convert napi value String into uint32_t on Options.timeCost', 'NumberExpected'));
  assert.throws(() => verifySync(encoded, 'pw', { secret, algorithm: 9 }),
    fails('value `9` does not match any variant of enum `Algorithm` on Options.algorithm', 'InvalidArg'));
});

test('references to secret and salt are released after success and after failure', async () => {
  v8.setFlagsFromString('--expose-gc');
  const gc = vm.runInNewContext('gc');
  const collected = new Set();
  const registry = new FinalizationRegistry((label) => collected.add(label));
  const calls = {
    success: (secret, salt) => hashSync('pw', { ...FAST, secret, salt }),
    rawSuccess: (secret, salt) => hashRawSync('pw', { ...FAST, secret, salt }),
    laterKeyFails: (secret) => hashSync('pw', { ...FAST, secret, salt: new Float64Array(1) }),
    limitFails: (secret, salt) => hashSync('pw', { timeCost: 0, secret, salt }),
    verify: (secret, salt) => verifySync(hashSync('pw', FAST), 'pw', { secret, salt }),
  };
  for (const [label, call] of Object.entries(calls)) {
    (() => {
      const secret = new Uint8Array(64);
      const salt = new Uint8Array(16);
      registry.register(secret, `${label} secret`);
      registry.register(salt, `${label} salt`);
      try {
        call(secret, salt);
      } catch {}
    })();
  }
  const expected = ['success', 'rawSuccess', 'limitFails', 'verify'].flatMap((l) => [`${l} secret`, `${l} salt`]);
  expected.push('laterKeyFails secret');
  for (let round = 0; round < 20 && !expected.every((l) => collected.has(l)); round++) {
    gc();
    await new Promise((resolve) => setImmediate(resolve));
  }
  assert.deepEqual(expected.filter((l) => !collected.has(l)), []);
});
