'use strict';
// hashRawSync and hashSync against the shared known answers, and the shape
// of what they return with default options.
const test = require('node:test');
const assert = require('node:assert/strict');
const { addon, loadVectors, optionsOf, passwordArgument, FAST, SALT } = require('./support/addon');

const { hashRawSync, hashSync } = addon;
const vectors = loadVectors();

test('known answers: raw tag and encoded string, password as text and as bytes', () => {
  // Associated data cannot be given through options; those cases are verify-only.
  const hashable = vectors.filter((c) => c.data.length === 0);
  assert.ok(hashable.some((c) => typeof passwordArgument(c.password) !== 'string'), 'a non-UTF-8 password is among them');
  for (const c of hashable) {
    const password = passwordArgument(c.password);
    const options = optionsOf(c);
    assert.equal(hashRawSync(password, options).toString('hex'), c.tag.toString('hex'), c.label);
    assert.equal(hashSync(password, options), c.encoded, c.label);
    if (typeof password === 'string') {
      assert.equal(hashSync(new Uint8Array(c.password), options), c.encoded, `${c.label} as bytes`);
    }
  }
});

test('defaults: Argon2id v=19, 19456 KiB, 2 passes, 1 lane, 16-byte salt, 32-byte tag', () => {
  const encoded = hashSync('correct horse');
  assert.equal(encoded.length, 97);
  const fields = encoded.split('$');
  assert.deepEqual(fields.slice(0, 4), ['', 'argon2id', 'v=19', 'm=19456,t=2,p=1']);
  assert.equal(Buffer.from(fields[4], 'base64').length, 16);
  assert.equal(Buffer.from(fields[5], 'base64').length, 32);
  assert.equal(hashRawSync('correct horse').length, 32);
});

test('a salt is drawn for every hash unless one is given', () => {
  assert.notEqual(hashSync('pw', FAST), hashSync('pw', FAST));
  assert.notDeepEqual(hashRawSync('pw', FAST), hashRawSync('pw', FAST));
  assert.equal(hashSync('pw', { ...FAST, salt: SALT }), hashSync('pw', { ...FAST, salt: SALT }));
  assert.deepEqual(hashRawSync('pw', { ...FAST, salt: SALT }), hashRawSync('pw', { ...FAST, salt: SALT }));
});

test('the parameters change the result, the thread count does not', () => {
  const base = { ...FAST, memoryCost: 64, salt: SALT };
  const variants = [
    {}, { algorithm: 0 }, { algorithm: 1 }, { version: 0 }, { timeCost: 2 }, { memoryCost: 72 },
    { parallelism: 2 }, { secret: Buffer.from('k') }, { salt: Buffer.from('fedcba9876543210') },
  ];
  const results = variants.map((v) => hashRawSync('pw', { ...base, ...v }).toString('hex'));
  assert.equal(new Set(results).size, variants.length);
  // Eight lanes give the same tag however many threads fill them; the
  // encoded string names the lanes, not the threads.
  const wide = { ...base, parallelism: 8 };
  assert.equal(hashSync('pw', wide), hashSync('pw', wide));
  assert.match(hashSync('pw', wide), /\$m=64,t=1,p=8\$/);
});
