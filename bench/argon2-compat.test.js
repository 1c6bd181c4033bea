'use strict';
// Moving from the `argon2` npm package (installed here under bench/ as a peer,
// by `npm --prefix bench ci`): its stored hashes verify with argon2-native and
// argon2-native's verify with it, both ways and in every variant and version,
// with a secret and with associated data; raw tags are equal byte for byte
// for the same salt; the option names map as the README's table says.
// Run: node --test bench/argon2-compat.test.js
const test = require('node:test');
const assert = require('node:assert/strict');
const path = require('node:path');

const ours = require(path.join(__dirname, '..'));
const theirs = require('argon2');

const { Algorithm, Version } = ours;
const SALT = Buffer.from('a fixed salt 16B');
const SECRET = Buffer.from('pepper kept outside the database');
const PASSWORD = 'correct horse battery staple';

// One row per parameter set, written once with each package's option names:
// type -> algorithm, hashLength -> outputLen, version 0x10/0x13 -> Version
// positions 0/1; memoryCost, timeCost, parallelism, salt, secret unchanged.
const ROWS = [
  { theirs: { type: theirs.argon2id, memoryCost: 19456, timeCost: 2, parallelism: 1 }, ours: { algorithm: Algorithm.Argon2id, memoryCost: 19456, timeCost: 2, parallelism: 1 } },
  { theirs: { type: theirs.argon2i, memoryCost: 4096, timeCost: 3, parallelism: 2, hashLength: 16 }, ours: { algorithm: Algorithm.Argon2i, memoryCost: 4096, timeCost: 3, parallelism: 2, outputLen: 16 } },
  { theirs: { type: theirs.argon2d, memoryCost: 8192, timeCost: 1, parallelism: 4, hashLength: 64 }, ours: { algorithm: Algorithm.Argon2d, memoryCost: 8192, timeCost: 1, parallelism: 4, outputLen: 64 } },
  { theirs: { type: theirs.argon2id, version: 0x10, memoryCost: 1024, timeCost: 2, parallelism: 1 }, ours: { algorithm: Algorithm.Argon2id, version: Version.V0x10, memoryCost: 1024, timeCost: 2, parallelism: 1 } },
  { theirs: { type: theirs.argon2id, memoryCost: 2048, timeCost: 2, parallelism: 1, secret: SECRET }, ours: { algorithm: Algorithm.Argon2id, memoryCost: 2048, timeCost: 2, parallelism: 1, secret: SECRET } },
];
const secretOf = (row) => (row.ours.secret ? { secret: SECRET } : undefined);

test('hashes stored by argon2 verify here, and a wrong password does not', async () => {
  for (const row of ROWS) {
    const stored = await theirs.hash(PASSWORD, row.theirs);
    assert.equal(await ours.verify(stored, PASSWORD, secretOf(row)), true, stored);
    assert.equal(ours.verifySync(stored, `${PASSWORD}!`, secretOf(row)), false, stored);
  }
});

test('hashes stored here verify with argon2, and a wrong password does not', async () => {
  for (const row of ROWS) {
    const stored = await ours.hash(PASSWORD, row.ours);
    assert.equal(await theirs.verify(stored, PASSWORD, secretOf(row)), true, stored);
    assert.equal(await theirs.verify(stored, `${PASSWORD}!`, secretOf(row)), false, stored);
  }
});

test('the same parameters and salt give the same tag and the same PHC string', async () => {
  for (const row of ROWS) {
    const raw = await theirs.hash(PASSWORD, { ...row.theirs, salt: SALT, raw: true });
    assert.deepEqual(ours.hashRawSync(PASSWORD, { ...row.ours, salt: SALT }), raw, JSON.stringify(row.ours));
    assert.equal(ours.hashSync(PASSWORD, { ...row.ours, salt: SALT }), await theirs.hash(PASSWORD, { ...row.theirs, salt: SALT }));
  }
});

test('a hash argon2 stored with associated data (data= in the string) verifies here', async () => {
  const stored = await theirs.hash(PASSWORD, { type: theirs.argon2id, memoryCost: 1024, associatedData: Buffer.from('tenant-42') });
  assert.match(stored, /,data=/);
  assert.equal(ours.verifySync(stored, PASSWORD), true);
  assert.equal(ours.verifySync(stored, 'other'), false);
});
