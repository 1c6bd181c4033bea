'use strict';
// Moving from the `argon2` npm package (installed here under bench/ as a peer,
// by `npm --prefix bench ci`): its stored hashes verify with fast-argon2 and
// fast-argon2's verify with it, both ways and in every variant and version,
// with a secret and with associated data, and for passwords that are bytes
// but no text; raw tags are equal byte for byte for the same salt; the
// option names map as fromArgon2Options maps them; needsRehash answers as
// argon2's does.
// Run: node --test bench/argon2-compat.test.js
const test = require('node:test');
const assert = require('node:assert/strict');
const path = require('node:path');

const crypto = require('node:crypto');

const ours = require(path.join(__dirname, '..'));
const { needsRehash, fromArgon2Options } = require(path.join(__dirname, '..', 'lib', 'helpers.js'));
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

test('argon2\'s options go through fromArgon2Options to the same hash', async () => {
  for (const row of ROWS) {
    const options = { ...row.theirs, salt: SALT };
    assert.equal(ours.hashSync(PASSWORD, fromArgon2Options(options)), await theirs.hash(PASSWORD, options));
  }
});

// Passwords that are bytes but not UTF-8: pre-hashed (SHA-256, HMAC: a
// pepper scheme), Latin-1 text, raw bytes. Each is hashed by one library and
// verified by both, synchronously and not, as a Buffer and as a plain Uint8Array.
const BINARY_PASSWORDS = [
  ['SHA-256 digest', crypto.createHash('sha256').update(PASSWORD).digest()],
  ['HMAC-SHA-256 with a pepper', crypto.createHmac('sha256', SECRET).update(PASSWORD).digest()],
  ['Latin-1 text', Buffer.from('caf\u00e9 cr\u00e8me', 'latin1')],
  ['0xff 0xfe 0x00 0x80', Buffer.from([0xff, 0xfe, 0x00, 0x80])],
  ['lone continuation bytes', Buffer.from([0x80, 0x80, 0xbf])],
];
const CHEAP = { type: theirs.argon2id, memoryCost: 1024, timeCost: 1, parallelism: 1 };

test('passwords that are not UTF-8 verify in both libraries, whichever made the hash', async () => {
  for (const [label, password] of BINARY_PASSWORDS) {
    const plain = new Uint8Array(password);
    const wrong = Buffer.concat([password, Buffer.from([0])]);
    for (const [maker, stored] of [
      ['argon2', await theirs.hash(password, CHEAP)],
      ['fast-argon2', await ours.hash(password, fromArgon2Options(CHEAP))],
    ]) {
      const where = `${label}, hashed by ${maker}`;
      assert.equal(ours.verifySync(stored, password), true, where);
      assert.equal(await ours.verify(stored, plain), true, where);
      assert.equal(ours.verifySync(stored, wrong), false, where);
      assert.equal(await theirs.verify(stored, password), true, where);
      assert.equal(await theirs.verify(stored, wrong), false, where);
    }
  }
});

test('needsRehash answers as argon2.needsRehash on a grid of policies', async () => {
  const bases = [
    { type: theirs.argon2id, version: 0x13, memoryCost: 4096, timeCost: 2, parallelism: 2 },
    { type: theirs.argon2i, version: 0x13, memoryCost: 2048, timeCost: 3, parallelism: 1 },
    { type: theirs.argon2d, version: 0x10, memoryCost: 1024, timeCost: 1, parallelism: 1 },
  ];
  for (const base of bases) {
    const storedBy = { argon2: await theirs.hash(PASSWORD, base), 'fast-argon2': ours.hashSync(PASSWORD, fromArgon2Options(base)) };
    for (const version of [0x10, 0x13]) {
      for (const memoryCost of [base.memoryCost / 2, base.memoryCost, base.memoryCost + 8, base.memoryCost * 2]) {
        for (const timeCost of [base.timeCost, base.timeCost + 1, Math.max(1, base.timeCost - 1)]) {
          for (const parallelism of [1, 2, 4]) {
            // argon2 compares neither the variant nor the tag length: the
            // policy keeps the stored ones, which ours compares as well.
            const policy = { type: base.type, version, memoryCost, timeCost, parallelism };
            for (const [maker, stored] of Object.entries(storedBy)) {
              const expected = theirs.needsRehash(stored, policy);
              assert.equal(needsRehash(stored, fromArgon2Options(policy)), expected, `${maker}: ${stored} against ${JSON.stringify(policy)}`);
            }
          }
        }
      }
    }
  }
});
