'use strict';
// verifySync: the known answers, the meaning of true and false, the secret,
// and which stored strings are errors rather than mismatches.
const test = require('node:test');
const assert = require('node:assert/strict');
const { addon, loadVectors, passwordArgument, FAST } = require('./support/addon');

const { hashSync, verifySync, Version } = addon;
const vectors = loadVectors();

test('known answers verify; a changed password does not', () => {
  for (const c of vectors) {
    const password = passwordArgument(c.password);
    const options = c.secret.length > 0 ? { secret: c.secret } : undefined;
    // A password that is not UTF-8 comes as bytes, and verifies as bytes.
    const changed = typeof password === 'string' ? `${password}x` : Buffer.concat([password, Buffer.from([0])]);
    assert.equal(verifySync(c.encoded, password, options), true, c.label);
    assert.equal(verifySync(Buffer.from(c.encoded), Buffer.from(password), options), true, `${c.label} as bytes`);
    assert.equal(verifySync(c.encoded, changed, options), false, c.label);
    if (options) assert.equal(verifySync(c.encoded, password), false, `${c.label} without its secret`);
  }
});

test('true only for the password and secret that were hashed', () => {
  const secret = Buffer.from('pepper');
  const plain = hashSync('hunter2', FAST);
  const keyed = hashSync('hunter2', { ...FAST, secret });
  const rows = [
    [plain, 'hunter2', undefined, true],
    [plain, 'hunter3', undefined, false],
    [plain, '', undefined, false],
    [plain, 'hunter2', { secret }, false],
    [keyed, 'hunter2', { secret }, true],
    [keyed, 'hunter2', undefined, false],
    [keyed, 'hunter2', { secret: Buffer.from('Pepper') }, false],
    [keyed, 'hunter2', { secret, algorithm: 0, memoryCost: 8, timeCost: 0 }, true],
    [hashSync('', FAST), '', null, true],
  ];
  for (const [encoded, password, options, expected] of rows) {
    assert.equal(verifySync(encoded, password, options), expected, `${password} ${JSON.stringify(options)}`);
  }
});

test('the stored string sets every parameter, including a missing version', () => {
  const legacy = hashSync('pw', { ...FAST, version: Version.V0x10 });
  assert.match(legacy, /\$v=16\$/);
  assert.equal(verifySync(legacy.replace('$v=16', ''), 'pw'), true, 'no version field means 0x10');
  assert.equal(verifySync(legacy.replace('$v=16', '$v=19'), 'pw'), false);
  const long = hashSync('pw', { ...FAST, outputLen: 64, parallelism: 4, memoryCost: 32 });
  assert.equal(verifySync(long, 'pw'), true);
});

test('strings that do not decode are errors, not false', () => {
  const good = hashSync('pw', FAST);
  const shortSalt = good.replace(/\$[^$]+\$([^$]+)$/, '$c2FsdA$$$1'); // 4-byte salt
  const rows = [
    ['$argon2id$v=19$m=19456', 'Decoding failed'],
    ['', 'Decoding failed'],
    ['not a hash', 'Decoding failed'],
    [good.replace('argon2id', 'argon2x'), 'Decoding failed'],
    [good.replace('v=19', 'v=18'), 'Decoding failed'],
    [shortSalt, 'Salt is too short'],
  ];
  for (const [encoded, message] of rows) {
    assert.throws(() => verifySync(encoded, 'pw'), { message, code: 'InvalidArg' }, encoded);
  }
});
