'use strict';
// fast-argon2/helpers: reading stored parameters the way verification does,
// rehash decisions, guarded verification, profiles and calibration.
const test = require('node:test');
const assert = require('node:assert/strict');
const argon2 = require('fast-argon2');
const helpers = require('fast-argon2/helpers');

const { Algorithm, Version, hashSync, hashRawSync, verifySync } = argon2;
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
// when the add-on takes it, with the same m, t and p, and be refused with
// the add-on's message otherwise. Each row is checked against verifySync
// itself; a row that reads as the stored parameters must verify, so the
// add-on took the same values.
test('parseEncoded accepts and refuses exactly what verification takes', () => {
  const rest = `$${salt}$${tag}`;
  const DECODING = 'Decoding failed';
  const rows = [
    // [string, memoryCost read, or the message both refuse it with]
    [stored, 64],
    [`$argon2id$${params}${rest}`, 64], // no version field: version 16
    [`$argon2id$v=19$p=1,t=1,m=64${rest}`, 64],
    [`$argon2id$v=19$m=64,t=1,p=1,keyid=abc${rest}`, 64],
    [`$argon2id$v=19$m=64,t=1,p=1,${rest}`, 64], // trailing comma
    [`$argon2id$v=19$m=128,t=1,p=1,m=64${rest}`, 64], // the last repeat wins
    [`$argon2id$v=19$m=64,t=1,p=1,data=${rest}`, 64],
    [`$argon2id$v=19$m=64,t=0,p=1${rest}`, 'Time cost is too small'], // reads, refused for a value
    [`$argon2id$v=19$m=64,t=1,p=1$${salt}$${tag.slice(0, 4)}`, 'Output is too short'],
    [`$argon2id$v=19$m=64,x,t=1,p=1${rest}`, DECODING],
    [`$argon2id$v=19$m=64,,t=1,p=1${rest}`, DECODING],
    [`$argon2id$v=19$m=064,t=1,p=1${rest}`, DECODING],
    [`$argon2id$v=019$m=64,t=1,p=1${rest}`, DECODING],
    [`$argon2id$v=18$m=64,t=1,p=1${rest}`, DECODING],
    [`$argon2id$v=$m=64,t=1,p=1${rest}`, DECODING],
    [`$argon2id$v=19$m=4294967296,t=1,p=1${rest}`, DECODING],
    [`$argon2id$v=19$m=+64,t=1,p=1${rest}`, DECODING],
    [`$argon2id$v=19$t=1,p=1${rest}`, DECODING],
    [`$argon2id$v=19$$m=64,t=1,p=1${rest}`, DECODING],
    [`$argon2id$v=19$m=64,t=1,p=1,data=a${rest}`, DECODING],
    [`$Argon2id$v=19$m=64,t=1,p=1${rest}`, DECODING],
    [`$argon2x$v=19$m=64,t=1,p=1${rest}`, DECODING],
    [`argon2id$v=19$m=64,t=1,p=1${rest}`, DECODING],
    [`$argon2id$v=19$m=64,t=1,p=1$${salt}=$${tag}`, DECODING],
    [`$argon2id$v=19$m=64,t=1,p=1$${salt}$${tag}\n`, DECODING],
    [`$argon2id$v=19$m=64,t=1,p=1$${salt}$${tag}$`, DECODING],
    [`$argon2id$v=19$m=64,t=1,p=1$${salt.slice(0, -1)}B$${tag}`, DECODING], // non-zero leftover bits
    ['', DECODING],
  ];
  for (const [encoded, expected] of rows) {
    let refusal = null;
    let matches = false;
    try {
      matches = verifySync(encoded, PASSWORD);
    } catch (err) {
      refusal = err.message;
    }
    assert.equal(refusal, typeof expected === 'string' ? expected : null, `the add-on's verdict on ${JSON.stringify(encoded)}`);
    if (typeof expected === 'string') {
      assert.throws(() => parseEncoded(encoded), invalidArg(new RegExp(`^${expected}$`)), encoded);
    } else {
      const read = parseEncoded(encoded);
      assert.equal(read.memoryCost, expected, encoded);
      if (read.version === Version.V0x13 && read.timeCost === 1) assert.equal(matches, true, encoded);
    }
  }
  assert.throws(() => parseEncoded(42), invalidArg(/^Decoding failed$/));
});

test('needsRehash: any difference from the policy, either way, asks for a new hash', () => {
  const at = (m, t, p, len = 32, algorithm = 'argon2id', v = 19) =>
    `$${algorithm}$v=${v}$m=${m},t=${t},p=${p}$${salt}$${Buffer.alloc(len, 1).toString('base64').replace(/=+$/, '')}`;
  const policy = { memoryCost: 65536, timeCost: 3, parallelism: 4, outputLen: 32 };
  const rows = [
    [at(65536, 3, 4), policy, false],
    [at(65536, 3, 4), { ...policy, version: Version.V0x13 }, false], // the default version, given
    [at(131072, 4, 8, 64), policy, true], // stronger in every way: the policy was lowered
    [at(65537, 3, 4), policy, true],
    [at(65535, 3, 4), policy, true],
    [at(65536, 2, 4), policy, true],
    [at(65536, 4, 4), policy, true],
    [at(65536, 3, 2), policy, true],
    [at(65536, 3, 4, 16), policy, true],
    [at(65536, 3, 4, 64), policy, true],
    [at(65536, 3, 4, 32, 'argon2i'), policy, true],
    [at(65536, 3, 4, 32, 'argon2id', 16), policy, true],
    [at(65536, 3, 4, 32, 'argon2d'), { ...policy, algorithm: Algorithm.Argon2d }, false],
    [at(65536, 3, 4, 32, 'argon2id', 16), { ...policy, version: Version.V0x10 }, false],
    // numbers are reduced as hash reduces them
    [at(65536, 3, 4), { ...policy, timeCost: 3.7 }, false],
    [at(4294967295, 3, 4), { ...policy, memoryCost: -1 }, false],
    // absent keys stand for the add-on's defaults: Argon2id v19 m=19456 t=2 p=1, 32 bytes
    [at(19456, 2, 1), undefined, false],
    [at(19456, 2, 1), null, false],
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

test('needsRehash refuses a policy hash would refuse, with the error hash gives, and argon2\'s option names', () => {
  const encoded = hashSync(PASSWORD, CHEAP);
  const refusedByHash = [
    { memoryCost: 'x' }, { memoryCost: null }, { timeCost: 10n }, { outputLen: '32' }, { parallelism: {} },
    { algorithm: 3 }, { algorithm: 'argon2id' }, { version: 2 }, { version: 0x13 },
    { outputLen: 3 }, { memoryCost: 7 }, { memoryCost: 16, parallelism: 4 }, { timeCost: 0 }, { timeCost: NaN },
    { parallelism: 0 }, { parallelism: 2 ** 24 }, { memoryCost: 2 ** 32 - 1, parallelism: 2 ** 24 },
    { salt: 'saltsalt' }, { salt: Buffer.alloc(4) }, { salt: Buffer.alloc(4), outputLen: 2 }, { secret: new Uint16Array(4) },
    { secret: [1, 2, 3] },
  ];
  for (const policy of refusedByHash) {
    let expected;
    try {
      hashRawSync('', policy);
    } catch (err) {
      expected = err;
    }
    assert.ok(expected, `hash accepts ${String(Object.entries(policy))}`);
    assert.throws(() => needsRehash(encoded, policy), { message: expected.message, code: expected.code },
      String(Object.entries(policy)));
  }
  for (const key of ['type', 'hashLength', 'raw', 'associatedData']) {
    assert.throws(() => needsRehash(encoded, { [key]: 1 }), invalidArg(new RegExp(`^${key} is an option of the argon2 package: .*fromArgon2Options`)));
  }
});

// Strings that ask for more than the limits allow. They stay modest (4 GiB,
// 1000 passes) so that a broken guard fails the test instead of the machine.
const longTag = Buffer.alloc(200, 1).toString('base64').replace(/=+$/, '');
const HOSTILE = [
  [`$argon2id$v=19$m=4194304,t=1,p=1$${salt}$${tag}`, /needs memoryCost 4194304, above maxMemoryCost 65536/],
  [`$argon2id$v=19$m=64,t=1000,p=1$${salt}$${tag}`, /needs timeCost 1000, above maxTimeCost 4/],
  [`$argon2id$v=19$m=1024,t=1,p=64$${salt}$${tag}`, /needs parallelism 64, above maxParallelism 8/],
  [`$argon2id$v=19$m=64,t=1,p=1$${salt}$${longTag}`, /needs outputLen 200, above maxOutputLen 64/],
  [`${stored}${'A'.repeat(500)}`, new RegExp(`^Stored hash is ${stored.length + 500} bytes long, above maxEncodedLength 512$`)],
  // a repeated key is read as verification reads it: the last one counts
  [`$argon2id$v=19$m=64,t=1,p=1,m=4194304$${salt}$${tag}`, /needs memoryCost 4194304/],
];
const LIMITS = { maxMemoryCost: 65536, maxTimeCost: 4, maxParallelism: 8, maxOutputLen: 64, maxEncodedLength: 512 };

// Just past each default limit; each would run (and take memory or time) if
// the guard let it through. At the limit itself, the same strings verify.
const b64 = (bytes) => Buffer.from(bytes).toString('base64').replace(/=+$/, '');
const PAST_DEFAULTS = [
  [`$argon2id$v=19$m=262145,t=1,p=1$${salt}$${tag}`, /needs memoryCost 262145, above maxMemoryCost 262144/],
  [`$argon2id$v=19$m=64,t=17,p=1$${salt}$${tag}`, /needs timeCost 17, above maxTimeCost 16/],
  [`$argon2id$v=19$m=256,t=1,p=17$${salt}$${tag}`, /needs parallelism 17, above maxParallelism 16/],
  [`$argon2id$v=19$m=64,t=1,p=1$${salt}$${b64(Buffer.alloc(129))}`, /needs outputLen 129, above maxOutputLen 128/],
  [`$argon2id$v=19$m=64,t=1,p=1$${b64(Buffer.alloc(715))}$${tag}`, /is 1026 bytes long, above maxEncodedLength 1024/],
];
const AT_DEFAULTS = [
  { memoryCost: 64, timeCost: 16 },
  { memoryCost: 128, parallelism: 16, timeCost: 1 },
  { ...CHEAP, outputLen: 128 },
  { ...CHEAP, salt: Buffer.alloc(714) }, // a string of 1024 bytes
];

test('verifyGuardedSync refuses costs above the limits before hashing and verifies the rest', () => {
  for (const [encoded, message] of HOSTILE) {
    // Guarded, each fails at once with the guard's own message.
    assert.throws(() => verifyGuardedSync(encoded, PASSWORD, LIMITS), invalidArg(message), encoded);
  }
  assert.equal(verifyGuardedSync(stored, PASSWORD, LIMITS), true);
  assert.equal(verifyGuardedSync(stored, 'wrong', LIMITS), false);
  const exact = { maxMemoryCost: 64, maxTimeCost: 1, maxParallelism: 1, maxOutputLen: 32, maxEncodedLength: stored.length };
  assert.equal(verifyGuardedSync(stored, PASSWORD, exact), true, 'limits are inclusive');
  assert.equal(verifyGuardedSync(Buffer.from(stored), PASSWORD, exact), true, 'the bytes of the string count the same');
  assert.throws(() => verifyGuardedSync(stored, PASSWORD, { ...exact, maxEncodedLength: stored.length - 1 }), invalidArg(/maxEncodedLength/));
  assert.throws(() => verifyGuardedSync('$argon2id$v=19$m=19456', PASSWORD, LIMITS), invalidArg(/^Decoding failed$/));
});

test('verifyGuardedSync applies its documented defaults wherever a limit is absent', () => {
  assert.deepEqual(helpers.GUARD_DEFAULTS, { maxMemoryCost: 262144, maxTimeCost: 16, maxParallelism: 16, maxOutputLen: 128, maxEncodedLength: 1024 });
  assert.ok(Object.isFrozen(helpers.GUARD_DEFAULTS));
  for (const [encoded, message] of PAST_DEFAULTS) {
    for (const limits of [undefined, null, {}, { maxTimeCost: undefined, maxMemoryCost: undefined }]) {
      assert.throws(() => verifyGuardedSync(encoded, PASSWORD, limits), invalidArg(message), `${encoded} with ${JSON.stringify(limits)}`);
    }
  }
  for (const options of AT_DEFAULTS) {
    const encoded = hashSync(PASSWORD, options);
    assert.ok(encoded.length <= 1024);
    assert.equal(verifyGuardedSync(encoded, PASSWORD), true, encoded);
  }
  // a raised limit lets the string through
  assert.equal(verifyGuardedSync(hashSync(PASSWORD, { memoryCost: 64, timeCost: 17 }), PASSWORD, { maxTimeCost: 17 }), true);
});

// Each of these once meant "no limit". The stored string asks for 100000
// passes, so a guard that failed open would answer (after a while) instead
// of refusing.
const SLOW = `$argon2id$v=19$m=8,t=100000,p=1$${salt}$${tag}`;
const BAD_LIMITS = [
  [{ maxTimeCost: NaN }, /^maxTimeCost must be a non-negative safe integer, got NaN$/],
  [{ maxTimeCost: '10k' }, /^maxTimeCost must be a non-negative safe integer, got "10k"$/],
  [{ maxTimeCost: {} }, /got an object/],
  [{ maxTimeCost: null }, /got null/],
  [{ maxTimeCost: -1 }, /got -1/],
  [{ maxTimeCost: 1.5 }, /got 1\.5/],
  [{ maxTimeCost: Infinity }, /got Infinity/],
  [{ maxMemoryCost: 2 ** 53 }, /maxMemoryCost must be/],
  [{ maxEncodedLength: 10n }, /maxEncodedLength must be/],
  [{ maxTimecost: 4 }, /^Unknown key "maxTimecost" \(did you mean maxTimeCost\?\): the limits are maxMemoryCost, maxTimeCost, maxParallelism, maxOutputLen, maxEncodedLength$/],
  [{ maxtimecost: 4 }, /^Unknown key "maxtimecost" \(did you mean maxTimeCost\?\)/],
  [{ signal: AbortSignal.timeout(1) }, /^Unknown key "signal": the limits are/],
  // a cost name where its limit was meant: verify would read it and ignore it
  [{ memoryCost: 64 }, /^memoryCost is not a limit: the stored hash sets it; its limit is maxMemoryCost$/],
  [{ timeCost: 4 }, /^timeCost is not a limit: .* its limit is maxTimeCost$/],
  [{ parallelism: 1 }, /^parallelism is not a limit: .* its limit is maxParallelism$/],
  [{ outputLen: 32 }, /^outputLen is not a limit: .* its limit is maxOutputLen$/],
  [{ ...profiles.owasp }, /^algorithm is read from the stored hash/], // a policy passed as limits
  [{ algorithm: Algorithm.Argon2id }, /^algorithm is read from the stored hash: verifyGuarded takes only the limits and secret$/],
  [{ version: Version.V0x13 }, /^version is read from the stored hash/],
  [{ salt: Buffer.alloc(16) }, /^salt is read from the stored hash/],
  ['t=4', /^limits must be an object, got "t=4"$/],
  [16, /^limits must be an object, got 16$/],
];

test('verifyGuardedSync refuses limits that are not non-negative safe integers, and unknown keys', () => {
  for (const [limits, message] of BAD_LIMITS) {
    assert.throws(() => verifyGuardedSync(SLOW, PASSWORD, limits), invalidArg(message), String(message));
  }
  assert.throws(() => verifyGuardedSync(stored, PASSWORD, { maxTimeCost: 0 }), invalidArg(/needs timeCost 1, above maxTimeCost 0/), 'zero is a limit');
});

test('verifyGuardedSync hands the remaining options (the secret) to verification', () => {
  const secret = Buffer.from('pepper kept outside the database');
  const peppered = hashSync(PASSWORD, { ...CHEAP, secret });
  assert.equal(verifyGuardedSync(peppered, PASSWORD, { ...LIMITS, secret }), true);
  assert.equal(verifyGuardedSync(peppered, PASSWORD, LIMITS), false);
  // the add-on still type-checks the secret it is handed, and gets no max* key
  assert.throws(() => verifyGuardedSync(stored, PASSWORD, { ...LIMITS, secret: 'pepper' }), invalidArg(/Options\.secret/));
});

test('verifyGuarded rejects (never throws) above the limits or on a bad limit, and resolves otherwise', async () => {
  for (const [encoded, message, limits] of [...HOSTILE.map(([e, m]) => [e, m, LIMITS]), ...PAST_DEFAULTS.map(([e, m]) => [e, m, undefined])]) {
    const pending = verifyGuarded(encoded, PASSWORD, limits);
    assert.ok(pending instanceof Promise);
    await assert.rejects(pending, invalidArg(message));
  }
  for (const [limits, message] of BAD_LIMITS) {
    const pending = verifyGuarded(SLOW, PASSWORD, limits);
    assert.ok(pending instanceof Promise);
    await assert.rejects(pending, invalidArg(message));
  }
  assert.equal(await verifyGuarded(stored, PASSWORD, LIMITS), true);
  assert.equal(await verifyGuarded(stored, PASSWORD), true);
  const { signal } = new AbortController();
  assert.equal(await verifyGuarded(stored, 'wrong', LIMITS, signal), false);
  assert.equal(signal.onabort?.name, 'onabort', 'the signal was handed to verify, which installs its handler');
  await assert.rejects(verifyGuarded('$argon2id$', PASSWORD, LIMITS), invalidArg(/^Decoding failed$/));
});

test('the guard reads the bytes of a Uint8Array itself, and verifies the bytes it checked', async () => {
  // Same length as `stored`, but 9 passes where the limit is 4: verifying it
  // would be cheap here, so only the guard's refusal tells it apart.
  const tooSlow = stored.replace(',t=1,', ',t=9,');
  const benign = Buffer.from(stored);
  const shadowed = (bytes) =>
    Object.defineProperties(bytes, {
      buffer: { value: benign.buffer },
      byteOffset: { value: benign.byteOffset },
      byteLength: { value: benign.byteLength },
    });
  class Lying extends Uint8Array {
    get buffer() { return benign.buffer; }
    get byteOffset() { return benign.byteOffset; }
    get byteLength() { return benign.byteLength; }
  }
  const rows = [
    ['own properties', shadowed(new Uint8Array(Buffer.from(tooSlow)))],
    ['a Buffer\'s own properties', shadowed(Buffer.from(tooSlow))],
    ['a subclass', Lying.from(Buffer.from(tooSlow))],
  ];
  for (const [label, bytes] of rows) {
    assert.throws(() => verifyGuardedSync(bytes, PASSWORD, LIMITS), invalidArg(/needs timeCost 9, above maxTimeCost 4/), label);
    await assert.rejects(verifyGuarded(bytes, PASSWORD, LIMITS), invalidArg(/needs timeCost 9/), label);
    assert.equal(parseEncoded(bytes).timeCost, 9, label);
  }
  // Not a typed array at all, whatever its prototype says.
  const fake = Object.setPrototypeOf({ buffer: benign.buffer, byteOffset: benign.byteOffset, byteLength: benign.byteLength }, Uint8Array.prototype);
  assert.throws(() => verifyGuardedSync(fake, PASSWORD, LIMITS), invalidArg(/^Decoding failed$/));

  // JavaScript that runs once the guard has passed (here the signal's
  // onabort setter) cannot swap what is verified for what was checked.
  const bytes = Buffer.from(stored);
  const swapping = { set onabort(_) { bytes.write(tooSlow); } };
  assert.equal(await verifyGuarded(bytes, PASSWORD, LIMITS, swapping), true);
  assert.equal(bytes.toString(), tooSlow);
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

test('calibrate refuses a target, a cap, a count or a key it cannot work with, before timing anything', async () => {
  const rows = [
    ...[0, -5, NaN, Infinity, '100'].map((target) => [target, {}, /^targetMs must be a positive number/]),
    [100, { maxMemoryCost: 7167 }, /^no OWASP row fits maxMemoryCost 7167 and maxTimeCost 16 at parallelism 1: the smallest is 7168 KiB/],
    [100, { maxTimeCost: 1, maxMemoryCost: 47103 }, /^no OWASP row fits maxMemoryCost 47103 and maxTimeCost 1/],
    [100, { parallelism: 8192 }, /^no OWASP row fits .* at parallelism 8192/],
    // Zero samples once timed nothing and returned timeCost 4294967295 as meeting the target.
    ...[0, -1, NaN, 1.5, Infinity, '3'].map((samples) => [1000, { samples }, /^samples must be a whole number of at least 1, got /]),
    [100, { maxTimeCost: 0 }, /^maxTimeCost must be a whole number of at least 1, got 0$/],
    [100, { parallelism: 0 }, /^parallelism must be a whole number of at least 1 and at most 16777215, got 0$/],
    [100, { maxMemoryCost: '64M' }, /^maxMemoryCost must be a whole number of at least 1, got "64M"$/],
    [100, { sample: 3 }, /^Unknown key "sample" \(did you mean samples\?\): calibrate takes parallelism, maxMemoryCost, maxTimeCost, algorithm, version, samples$/],
    [100, { memoryCost: 65536 }, /^Unknown key "memoryCost" \(did you mean maxMemoryCost\?\)/],
    [100, { targetMs: 100 }, /^Unknown key "targetMs": calibrate takes/],
    [100, 'fast', /^opts must be an object, got "fast"$/],
  ];
  for (const [target, opts, pattern] of rows) {
    const label = `${String(target)} ${JSON.stringify(opts)}`;
    assert.throws(() => calibrateSync(target, opts), invalidArg(pattern), label);
    await assert.rejects(calibrate(target, opts), invalidArg(pattern), label);
  }
});

// A machine is modelled by its milliseconds per MiB-pass, a slow and a fast
// one; the search sees only the times it is handed. Without a cap on the
// passes, a long target once grew timeCost past the guard's 16 (to 2^32 - 1
// on the fast machine), and the service could not verify its own hashes.
test('what calibrate chooses with its defaults passes verifyGuarded\'s defaults, for every target', () => {
  const { calibrationSteps } = require('../../lib/calibration-options.js');
  const fakeTag = Buffer.alloc(32).toString('base64').replace(/=+$/, '');
  const shortSalt = Buffer.alloc(4).toString('base64').replace(/=+$/, '');
  for (const msPerMiBPass of [5, 0.001]) {
    for (const parallelism of [1, 4, 16]) {
      for (const targetMs of [1, 50, 250, 1000, 5000, 60000, 1e7]) {
        const { steps } = calibrationSteps(targetMs, { parallelism });
        let step = steps.next();
        while (!step.done) {
          const { memoryCost, timeCost } = step.value;
          step = steps.next(((memoryCost / 1024) * timeCost * msPerMiBPass) / parallelism);
        }
        const { options } = step.value;
        const label = `${targetMs} ms at ${msPerMiBPass} ms per MiB-pass, p=${parallelism}: ${JSON.stringify(options)}`;
        assert.ok(meetsOwasp(options), label);
        // The stored string such a hash writes, with a salt too short to
        // verify: past the guard, the add-on refuses it before any work.
        const encoded = `$argon2id$v=19$m=${options.memoryCost},t=${options.timeCost},p=${options.parallelism}$${shortSalt}$${fakeTag}`;
        assert.throws(() => verifyGuardedSync(encoded, PASSWORD), invalidArg(/^Salt is too short$/), label);
      }
    }
  }
  // And through the real thing: calibrated, hashed, verified under the guard.
  const { options } = calibrateSync(40, { samples: 1, maxMemoryCost: 65536 });
  assert.equal(verifyGuardedSync(hashSync(PASSWORD, options), PASSWORD), true);
});

test('calibrate times with the asynchronous hash and gives the same kind of answer', async () => {
  const result = await calibrate(40, { samples: 1, maxMemoryCost: 65536 });
  assert.ok(meetsOwasp(result.options));
  assert.equal(result.meetsTarget, result.ms <= 40);
  await assert.rejects(calibrate(0), invalidArg(/targetMs/));
});

test('fromArgon2Options translates every option of the argon2 package, or refuses it', () => {
  const salt = Buffer.alloc(16, 7);
  const secret = Buffer.from('pepper');
  const rows = [
    [undefined, {}],
    [null, {}],
    [{ type: 0 }, { algorithm: Algorithm.Argon2d }],
    [{ type: 1 }, { algorithm: Algorithm.Argon2i }],
    [{ type: 2 }, { algorithm: Algorithm.Argon2id }],
    [{ version: 0x10 }, { version: Version.V0x10 }],
    [{ version: 0x13 }, { version: Version.V0x13 }],
    [{ hashLength: 64 }, { outputLen: 64 }],
    [{ memoryCost: 65536, timeCost: 3, parallelism: 4 }, { memoryCost: 65536, timeCost: 3, parallelism: 4 }],
    [{ salt, secret }, { salt, secret }],
    [{ raw: false, hashLength: undefined }, {}],
  ];
  for (const [theirs, ours] of rows) assert.deepEqual(helpers.fromArgon2Options(theirs), ours, JSON.stringify(theirs));

  const refused = [
    [{ type: 3 }, /^argon2 option type 3 has no equivalent: it takes 0, 1, 2$/],
    [{ type: 'argon2id' }, /^argon2 option type "argon2id" has no equivalent/],
    [{ version: 1 }, /^argon2 option version 1 has no equivalent: it takes 16, 19$/],
    [{ raw: true }, /call hashRaw or hashRawSync/],
    [{ associatedData: Buffer.from('x') }, /^associatedData has no equivalent/],
    [{ algorithm: Algorithm.Argon2i }, /^Unknown argon2 option "algorithm"$/],
    [{ outputLen: 32 }, /^Unknown argon2 option "outputLen"$/],
    ['argon2id', /^argon2 options must be an object/],
  ];
  for (const [theirs, pattern] of refused) {
    assert.throws(() => helpers.fromArgon2Options(theirs), invalidArg(pattern), JSON.stringify(theirs));
  }
  // What it returns is what hash and needsRehash take.
  const options = helpers.fromArgon2Options({ type: 1, version: 0x10, hashLength: 16, memoryCost: 64, timeCost: 1 });
  const encoded = hashSync(PASSWORD, options);
  assert.match(encoded, /^\$argon2i\$v=16\$m=64,t=1,p=1\$/);
  assert.equal(parseEncoded(encoded).outputLen, 16);
  assert.equal(needsRehash(encoded, options), false);
});
