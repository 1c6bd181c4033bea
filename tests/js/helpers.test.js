'use strict';
// argon2-native/helpers: reading stored parameters the way verification does,
// rehash decisions, guarded verification, profiles and calibration.
const test = require('node:test');
const assert = require('node:assert/strict');
const argon2 = require('argon2-native');
const helpers = require('argon2-native/helpers');

const { Algorithm, Version, hashSync, verifySync } = argon2;
const { parseEncoded, needsRehash, verifyGuarded, verifyGuardedSync, calibrate, calibrateSync, profiles, OWASP_ROWS } =
  helpers;

const CHEAP = { memoryCost: 64, timeCost: 1, parallelism: 1 };
const PASSWORD = 'correct horse';
const stored = hashSync(PASSWORD, CHEAP);
const [, , , params, salt, tag] = stored.split('$');

const invalidArg = (pattern) => (err) => {
  assert.equal(err.code, 'InvalidArg');
  assert.match(err.message, pattern);
  return true;
};

test('parseEncoded reads what hashSync wrote', () => {
  const rows = [
    [{}, { algorithm: 2, version: 1, memoryCost: 19456, timeCost: 2, parallelism: 1, saltLength: 16, outputLen: 32 }],
    [
      { memoryCost: 64, timeCost: 3, parallelism: 2, outputLen: 20, algorithm: Algorithm.Argon2i, version: Version.V0x10 },
      { algorithm: 1, version: 0, memoryCost: 64, timeCost: 3, parallelism: 2, saltLength: 9, outputLen: 20 },
    ],
    [{ ...CHEAP, algorithm: Algorithm.Argon2d }, { algorithm: 0, version: 1, memoryCost: 64, timeCost: 1, parallelism: 1, saltLength: 9, outputLen: 32 }],
  ];
  for (const [options, expected] of rows) {
    const salted = expected.saltLength === 16 ? options : { ...options, salt: Buffer.alloc(9, 7) };
    const encoded = hashSync(PASSWORD, salted);
    assert.deepEqual(parseEncoded(encoded), expected, encoded);
    assert.deepEqual(parseEncoded(Buffer.from(encoded)), expected, 'the bytes of the string read the same');
  }
});

// The guard is only as good as its reader: a string must read here exactly
// when the add-on decodes it, with the same m, t and p. Each row is checked
// against verifySync itself; a row that reads as the stored parameters must
// verify, so the add-on took the same values.
test('parseEncoded accepts and refuses exactly what verification decodes', () => {
  const rest = `$${salt}$${tag}`;
  const rows = [
    // [string, memoryCost read, or null when it must not decode]
    [stored, 64],
    [`$argon2id$${params}${rest}`, 64], // no version field: version 16
    [`$argon2id$v=19$p=1,t=1,m=64${rest}`, 64],
    [`$argon2id$v=19$m=64,t=1,p=1,keyid=abc${rest}`, 64],
    [`$argon2id$v=19$m=64,t=1,p=1,${rest}`, 64], // trailing comma
    [`$argon2id$v=19$m=128,t=1,p=1,m=64${rest}`, 64], // the last repeat wins
    [`$argon2id$v=19$m=64,t=1,p=1,data=${rest}`, 64],
    [`$argon2id$v=19$m=64,t=0,p=1${rest}`, 64], // reads; refused later as a value
    [`$argon2id$v=19$m=64,x,t=1,p=1${rest}`, null],
    [`$argon2id$v=19$m=64,,t=1,p=1${rest}`, null],
    [`$argon2id$v=19$m=064,t=1,p=1${rest}`, null],
    [`$argon2id$v=019$m=64,t=1,p=1${rest}`, null],
    [`$argon2id$v=18$m=64,t=1,p=1${rest}`, null],
    [`$argon2id$v=$m=64,t=1,p=1${rest}`, null],
    [`$argon2id$v=19$m=4294967296,t=1,p=1${rest}`, null],
    [`$argon2id$v=19$m=+64,t=1,p=1${rest}`, null],
    [`$argon2id$v=19$t=1,p=1${rest}`, null],
    [`$argon2id$v=19$$m=64,t=1,p=1${rest}`, null],
    [`$argon2id$v=19$m=64,t=1,p=1,data=a${rest}`, null],
    [`$Argon2id$v=19$m=64,t=1,p=1${rest}`, null],
    [`$argon2x$v=19$m=64,t=1,p=1${rest}`, null],
    [`argon2id$v=19$m=64,t=1,p=1${rest}`, null],
    [`$argon2id$v=19$m=64,t=1,p=1$${salt}=$${tag}`, null],
    [`$argon2id$v=19$m=64,t=1,p=1$${salt}$${tag}\n`, null],
    [`$argon2id$v=19$m=64,t=1,p=1$${salt}$${tag}$`, null],
    [`$argon2id$v=19$m=64,t=1,p=1$${salt.slice(0, -1)}B$${tag}`, null], // non-zero leftover bits
    ['', null],
  ];
  for (const [encoded, memoryCost] of rows) {
    let decodes = true;
    let matches = false;
    try {
      matches = verifySync(encoded, PASSWORD);
    } catch (err) {
      if (err.message === 'Decoding failed') decodes = false;
    }
    assert.equal(decodes, memoryCost !== null, `the add-on's verdict on ${JSON.stringify(encoded)}`);
    if (memoryCost === null) {
      assert.throws(() => parseEncoded(encoded), invalidArg(/^Decoding failed$/), encoded);
    } else {
      const read = parseEncoded(encoded);
      assert.equal(read.memoryCost, memoryCost, encoded);
      if (read.version === Version.V0x13 && read.timeCost === 1) assert.equal(matches, true, encoded);
    }
  }
  assert.throws(() => parseEncoded(42), invalidArg(/^Decoding failed$/));
});

test('needsRehash: weaker or different stored parameters ask for a new hash', () => {
  const at = (m, t, p, len = 32, algorithm = 'argon2id', v = 19) =>
    `$${algorithm}$v=${v}$m=${m},t=${t},p=${p}$${salt}$${Buffer.alloc(len, 1).toString('base64').replace(/=+$/, '')}`;
  const policy = { memoryCost: 65536, timeCost: 3, parallelism: 4, outputLen: 32 };
  const rows = [
    [at(65536, 3, 4), policy, false],
    [at(131072, 4, 8, 64), policy, false], // stronger in every way
    [at(65535, 3, 4), policy, true],
    [at(65536, 2, 4), policy, true],
    [at(65536, 3, 2), policy, true],
    [at(65536, 3, 4, 16), policy, true],
    [at(65536, 3, 4, 32, 'argon2i'), policy, true],
    [at(65536, 3, 4, 32, 'argon2id', 16), policy, true],
    [at(65536, 3, 4, 32, 'argon2d'), { ...policy, algorithm: Algorithm.Argon2d }, false],
    [at(65536, 3, 4, 32, 'argon2id', 16), { ...policy, version: Version.V0x10 }, false],
    // absent keys stand for the add-on's defaults: Argon2id v19 m=19456 t=2 p=1, 32 bytes
    [at(19456, 2, 1), undefined, false],
    [at(19456, 2, 1), { memoryCost: undefined }, false],
    [at(12288, 3, 1), {}, true],
    [at(19456, 2, 1), profiles.rfc9106Second, true],
    [hashSync(PASSWORD, profiles.owasp), profiles.owasp, false],
  ];
  for (const [encoded, options, expected] of rows) {
    assert.equal(needsRehash(encoded, options), expected, `${encoded} against ${JSON.stringify(options)}`);
  }
  assert.throws(() => needsRehash('$argon2id$v=19$m=19456', {}), invalidArg(/^Decoding failed$/));
});

// Strings that ask for more than the limits allow. They stay modest (4 GiB,
// 1000 passes) so that a broken guard fails the test instead of the machine.
const HOSTILE = [
  [`$argon2id$v=19$m=4194304,t=1,p=1$${salt}$${tag}`, /needs memoryCost 4194304, above maxMemoryCost 65536/],
  [`$argon2id$v=19$m=64,t=1000,p=1$${salt}$${tag}`, /needs timeCost 1000, above maxTimeCost 4/],
  [`$argon2id$v=19$m=1024,t=1,p=64$${salt}$${tag}`, /needs parallelism 64, above maxParallelism 8/],
  // a repeated key is read as verification reads it: the last one counts
  [`$argon2id$v=19$m=64,t=1,p=1,m=4194304$${salt}$${tag}`, /needs memoryCost 4194304/],
];
const LIMITS = { maxMemoryCost: 65536, maxTimeCost: 4, maxParallelism: 8 };

test('verifyGuardedSync refuses costs above the limits before hashing and verifies the rest', () => {
  for (const [encoded, message] of HOSTILE) {
    // Guarded, each fails at once with the guard's own message.
    assert.throws(() => verifyGuardedSync(encoded, PASSWORD, LIMITS), invalidArg(message), encoded);
  }
  assert.equal(verifyGuardedSync(stored, PASSWORD, LIMITS), true);
  assert.equal(verifyGuardedSync(stored, 'wrong', LIMITS), false);
  assert.equal(verifyGuardedSync(stored, PASSWORD, { maxMemoryCost: 64, maxTimeCost: 1, maxParallelism: 1 }), true, 'limits are inclusive');
  assert.equal(verifyGuardedSync(stored, PASSWORD, {}), true, 'absent limits do not limit');
  assert.throws(() => verifyGuardedSync('$argon2id$v=19$m=19456', PASSWORD, LIMITS), invalidArg(/^Decoding failed$/));
});

test('verifyGuardedSync hands the remaining options (the secret) to verification', () => {
  const secret = Buffer.from('pepper kept outside the database');
  const peppered = hashSync(PASSWORD, { ...CHEAP, secret });
  assert.equal(verifyGuardedSync(peppered, PASSWORD, { ...LIMITS, secret }), true);
  assert.equal(verifyGuardedSync(peppered, PASSWORD, LIMITS), false);
  // the add-on still type-checks what it is handed, and gets no max* key
  assert.throws(() => verifyGuardedSync(stored, PASSWORD, { ...LIMITS, algorithm: 9 }), invalidArg(/Options\.algorithm/));
});

test('verifyGuarded rejects (never throws) above the limits and resolves otherwise', async () => {
  for (const [encoded, message] of HOSTILE) {
    const pending = verifyGuarded(encoded, PASSWORD, LIMITS);
    assert.ok(pending instanceof Promise);
    await assert.rejects(pending, invalidArg(message));
  }
  assert.equal(await verifyGuarded(stored, PASSWORD, LIMITS), true);
  const { signal } = new AbortController();
  assert.equal(await verifyGuarded(stored, 'wrong', LIMITS, signal), false);
  assert.equal(signal.onabort?.name, 'onabort', 'the signal was handed to verify, which installs its handler');
  await assert.rejects(verifyGuarded('$argon2id$', PASSWORD, LIMITS), invalidArg(/^Decoding failed$/));
});

test('profiles are OWASP\'s minimum and RFC 9106\'s two recommendations, as hash options', () => {
  const id = { algorithm: Algorithm.Argon2id, version: Version.V0x13, outputLen: 32 };
  assert.deepEqual(profiles, {
    owasp: { ...id, memoryCost: 19456, timeCost: 2, parallelism: 1 },
    rfc9106First: { ...id, memoryCost: 2 ** 21, timeCost: 1, parallelism: 4 },
    rfc9106Second: { ...id, memoryCost: 2 ** 16, timeCost: 3, parallelism: 4 },
  });
  assert.ok(Object.isFrozen(profiles) && Object.values(profiles).every(Object.isFrozen));
  assert.match(hashSync(PASSWORD, profiles.rfc9106Second), /^\$argon2id\$v=19\$m=65536,t=3,p=4\$[^$]{22}\$[^$]{43}$/);
});

const meetsOwasp = (o) => OWASP_ROWS.some(([m, t]) => o.memoryCost >= m && o.timeCost >= t);

test('calibrateSync stays at or above an OWASP row and within the target it reports meeting', () => {
  const rows = [
    // [targetMs, opts, check]
    [1, {}, (r) => assert.deepEqual([r.meetsTarget, r.options.memoryCost, r.options.timeCost], [false, 47104, 1])],
    [40, { maxMemoryCost: 65536 }, (r) => assert.ok(r.options.memoryCost <= 65536)],
    [40, { maxMemoryCost: 12288 }, (r) => assert.ok(r.options.memoryCost === 12288 && r.options.timeCost >= 3)],
    [40, { parallelism: 2, algorithm: Algorithm.Argon2i, maxMemoryCost: 65536 }, (r) => {
      assert.equal(r.options.parallelism, 2);
      assert.equal(r.options.algorithm, Algorithm.Argon2i);
    }],
  ];
  for (const [targetMs, opts, check] of rows) {
    const result = calibrateSync(targetMs, { samples: 1, ...opts });
    const label = `${targetMs} ms ${JSON.stringify(opts)} gave ${JSON.stringify(result)}`;
    assert.ok(meetsOwasp(result.options), label);
    assert.equal(result.meetsTarget, result.ms <= targetMs, label);
    check(result);
    assert.equal(verifySync(hashSync(PASSWORD, result.options), PASSWORD), true, 'the options hash');
  }
});

test('calibrate refuses a target or memory cap it cannot work with', () => {
  for (const target of [0, -5, NaN, Infinity, '100']) {
    assert.throws(() => calibrateSync(target), invalidArg(/targetMs must be a positive number/), String(target));
  }
  assert.throws(() => calibrateSync(100, { maxMemoryCost: 7167 }), invalidArg(/below the OWASP minimum of 7168 KiB/));
});

test('calibrate times with the asynchronous hash and gives the same kind of answer', async () => {
  const result = await calibrate(40, { samples: 1, maxMemoryCost: 65536 });
  assert.ok(meetsOwasp(result.options));
  assert.equal(result.meetsTarget, result.ms <= 40);
  await assert.rejects(calibrate(0), invalidArg(/targetMs/));
});
