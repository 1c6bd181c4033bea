'use strict';
// hash, hashRaw and verify: each Promise settles with what its synchronous
// form gives for the same arguments; conversion failures are still thrown
// at once; the task works on its own copies of every input.

// Known before the pool starts, so a test can keep every worker busy
// (each test file runs in a process of its own).
const POOL_SIZE = 4;
require('./support/pool-size').usePoolSize(POOL_SIZE);
const test = require('node:test');
const assert = require('node:assert/strict');
const { addon, loadVectors, optionsOf, passwordArgument, FAST, SALT } = require('./support/addon');

const { hash, hashRaw, verify, hashSync, hashRawSync, verifySync } = addon;

// The error a synchronous call throws, to hold the asynchronous one against.
function thrownBy(fn) {
  try {
    fn();
  } catch (error) {
    return error;
  }
  assert.fail('the synchronous form did not throw');
}

function assertSameError(actual, expected, label) {
  assert.ok(actual instanceof Error, label);
  assert.equal(actual.message, expected.message, label);
  assert.equal(actual.code, expected.code, label);
  assert.ok(!('cause' in actual), `${label}: no cause`);
}

test('known answers: each Promise gives what the synchronous form returns', async () => {
  // One case per variant and version, with and without a secret, text and bytes.
  const hashable = loadVectors().filter((c) => c.data.length === 0);
  const picked = [];
  const key = (c) => `${c.algorithm}/${c.version}/${c.secret.length > 0}`;
  for (const c of hashable) {
    if (!picked.some((p) => key(p) === key(c))) picked.push(c);
  }
  const notText = hashable.find((c) => typeof passwordArgument(c.password) !== 'string');
  if (notText && !picked.includes(notText)) picked.push(notText);
  assert.ok(picked.length >= 6 && picked.some((c) => c.secret.length > 0));

  await Promise.all(
    picked.map(async (c) => {
      const password = passwordArgument(c.password);
      const options = optionsOf(c);
      const [raw, encoded] = await Promise.all([hashRaw(password, options), hash(password, options)]);
      assert.ok(Buffer.isBuffer(raw), c.label);
      assert.equal(raw.toString('hex'), c.tag.toString('hex'), c.label);
      assert.deepEqual(raw, hashRawSync(password, options), c.label);
      assert.equal(encoded, c.encoded, c.label);
      assert.equal(encoded, hashSync(password, options), c.label);

      // A password that is not UTF-8 verifies from its bytes.
      const wrong = typeof password === 'string' ? `${password}!` : Buffer.concat([password, Buffer.from('!')]);
      const secretOnly = c.secret.length > 0 ? { secret: c.secret } : undefined;
      assert.equal(await verify(c.encoded, password, secretOnly), true, c.label);
      assert.equal(await verify(Buffer.from(c.encoded), new Uint8Array(c.password), secretOnly), true, c.label);
      assert.equal(await verify(c.encoded, wrong, secretOnly), false, `${c.label}: wrong password is false, not an error`);
      assert.equal(await verify(c.encoded, wrong, secretOnly), verifySync(c.encoded, wrong, secretOnly));
    })
  );

  // Associated data reaches verification only through the string.
  const withData = loadVectors().find((c) => c.data.length > 0);
  const secretOnly = withData.secret.length > 0 ? { secret: withData.secret } : undefined;
  assert.equal(await verify(withData.encoded, new Uint8Array(withData.password), secretOnly), true);
});

test('a random salt per call, as in the synchronous form', async () => {
  const [a, b] = await Promise.all([hash('pw', FAST), hash('pw', FAST)]);
  assert.match(a, /^\$argon2id\$v=19\$m=8,t=1,p=1\$[A-Za-z0-9+/]{22}\$[A-Za-z0-9+/]{43}$/);
  assert.notEqual(a, b);
  assert.equal(await verify(a, 'pw'), true);
});

test('a failure inside the task rejects with the error the synchronous form throws', async () => {
  const cases = [
    ['memory cost below the minimum', 'hash', ['pw', { memoryCost: 1 }]],
    ['no passes', 'hashRaw', ['pw', { ...FAST, timeCost: 0 }]],
    ['tag too short', 'hash', ['pw', { ...FAST, outputLen: 3 }]],
    ['salt too short', 'hashRaw', ['pw', { ...FAST, salt: Buffer.from('short') }]],
    ['no lanes', 'hash', ['pw', { ...FAST, parallelism: 0 }]],
    ['malformed stored string', 'verify', ['$argon2id$v=19$m=8,t=1', 'pw']],
    ['unknown variant in stored string', 'verify', ['$argon2x$v=19$m=8,t=1,p=1$c2FsdHNhbHQ$aGFzaGhhc2hoYXNo', 'pw']],
  ];
  for (const [label, name, args] of cases) {
    const expected = thrownBy(() => addon[`${name}Sync`](...args));
    let promise;
    assert.doesNotThrow(() => (promise = addon[name](...args)), label);
    assert.ok(promise instanceof Promise, label);
    await assert.rejects(promise, (error) => {
      assertSameError(error, expected, label);
      return true;
    });
  }
});

test('a conversion failure is thrown at once, exactly as the synchronous form throws it', () => {
  const invalidUtf8 = new Uint8Array([0x70, 0xff, 0x77]);
  const stored = hashSync('pw', FAST);
  const cases = [
    ['no arguments', 'hash', []],
    ['number as password', 'hash', [123]],
    ['object as password', 'hashRaw', [{}]],
    ['Uint16Array as password', 'hashRaw', [new Uint16Array(4)]],
    ['verify with one argument', 'verify', ['x']],
    ['string memory cost', 'hash', ['pw', { memoryCost: '8' }]],
    ['bad algorithm', 'hashRaw', ['pw', { ...FAST, algorithm: 3 }]],
    ['salt as a string', 'hash', ['pw', { ...FAST, salt: 'saltsaltsalt' }]],
    ['Int8Array secret', 'verify', [stored, 'pw', { secret: new Int8Array(4) }]],
    ['hashed string not UTF-8', 'verify', [invalidUtf8, 'pw']],
  ];
  for (const [label, name, args] of cases) {
    const expected = thrownBy(() => addon[`${name}Sync`](...args));
    const actual = thrownBy(() => addon[name](...args, undefined));
    assertSameError(actual, expected, label);
  }

  // A getter's own exception passes through untouched, and no Promise is made.
  const mine = new RangeError('from the getter');
  const options = {
    get memoryCost() {
      throw mine;
    },
  };
  for (const call of [() => hash('pw', options), () => hashRaw('pw', options), () => verify(stored, 'pw', options)]) {
    assert.equal(thrownBy(call), mine);
  }
});

// Calls made while these run wait in the queue, so whatever the caller does
// next happens before their computation starts.
function occupyPool() {
  return Promise.all(Array.from({ length: POOL_SIZE }, (_, i) => hashRaw(`blocker-${i}`, { memoryCost: 32768, timeCost: 2 })));
}

test('inputs changed right after the call do not change the result', async () => {
  const blockers = occupyPool();
  const password = new Uint8Array(Buffer.from('correct horse'));
  const secret = new Uint8Array(Buffer.from('pepper-pepper-pepper'));
  const salt = new Uint8Array(SALT);
  const hashed = Buffer.from(hashSync('correct horse', { ...FAST, secret, salt }));
  const options = { ...FAST, secret, salt };
  const expectedRaw = hashRawSync(password, options);
  const expectedEncoded = hashSync(password, options);
  const pending = [hashRaw(password, options), hash(password, options), verify(hashed, password, { secret })];

  // Detaching the caller's buffers is just as harmless.
  const bytes = new Uint8Array(new ArrayBuffer(8));
  bytes.set(Buffer.from('password'));
  const saltBuffer = new ArrayBuffer(16);
  new Uint8Array(saltBuffer).set(SALT);
  pending.push(hashRaw(bytes, { ...FAST, salt: new Uint8Array(saltBuffer) }));

  // All of this happens while the calls still wait for a worker.
  password.fill(0);
  secret.fill(0);
  salt.fill(0);
  hashed.fill(0x41);
  structuredClone(bytes.buffer, { transfer: [bytes.buffer] });
  structuredClone(saltBuffer, { transfer: [saltBuffer] });

  const [raw, encoded, matches, detached] = await Promise.all(pending);
  assert.deepEqual(raw, expectedRaw);
  assert.equal(encoded, expectedEncoded);
  assert.equal(matches, true);
  assert.deepEqual(detached, hashRawSync('password', { ...FAST, salt: SALT }));
  await blockers;
});

test('many concurrent calls settle independently, each exactly once', async () => {
  const COUNT = 200;
  const settled = new Array(COUNT).fill(0);
  const calls = Array.from({ length: COUNT }, (_, i) => {
    const password = `password-${i}`;
    const options = { ...FAST, salt: Buffer.from(`salt-of-call-${String(i).padStart(4, '0')}`) };
    const kind = i % 4;
    let promise;
    let expected;
    if (kind === 0) {
      promise = hash(password, options);
      expected = hashSync(password, options);
    } else if (kind === 1) {
      promise = hashRaw(Buffer.from(password), options);
      expected = hashRawSync(password, options);
    } else if (kind === 2) {
      const stored = hashSync(password, options);
      promise = verify(stored, i % 8 === 2 ? password : `${password}?`);
      expected = i % 8 === 2;
    } else {
      promise = hash(password, { ...options, memoryCost: 1 });
      expected = thrownBy(() => hashSync(password, { ...options, memoryCost: 1 }));
    }
    return promise.then(
      (value) => {
        settled[i]++;
        return { value };
      },
      (error) => {
        settled[i]++;
        return { error };
      }
    ).then((outcome) => ({ i, kind, expected, outcome }));
  });
  const outcomes = await Promise.all(calls);
  // Give any second settlement a chance to show up.
  await new Promise((resolve) => setImmediate(resolve));
  assert.deepEqual(settled, new Array(COUNT).fill(1));
  for (const { i, kind, expected, outcome } of outcomes) {
    if (kind === 3) {
      assertSameError(outcome.error, expected, `call ${i}`);
    } else {
      assert.equal(outcome.error, undefined, `call ${i}`);
      assert.deepEqual(outcome.value, expected, `call ${i}`);
    }
  }
});
