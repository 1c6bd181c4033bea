'use strict';
// What JavaScript sees when something fails: a plain Error with message and
// code only, the parameter limits in their order, and the memory failure.
const test = require('node:test');
const assert = require('node:assert/strict');
const { spawnSync } = require('node:child_process');
const { addon, addonPath, FAST, SALT } = require('./support/addon');

const { hashRawSync, hashSync, verifySync } = addon;

test('errors are plain Errors carrying message and code, nothing else', () => {
  const failures = [
    () => hashSync('pw', { memoryCost: 7 }),
    () => hashSync(42),
    () => hashRawSync('pw', { salt: 'x' }),
    () => verifySync('$argon2id$v=19$m=19456', 'pw'),
  ];
  for (const fail of failures) {
    assert.throws(fail, (error) => {
      assert.equal(Object.getPrototypeOf(error), Error.prototype);
      assert.deepEqual(Object.getOwnPropertyNames(error).sort(), ['code', 'message', 'stack']);
      assert.equal(typeof error.code, 'string');
      assert.ok(!('cause' in error));
      return true;
    });
  }
  assert.throws(() => hashSync('pw', { memoryCost: 7 }), {
    message: 'Memory cost is too small',
    code: 'InvalidArg',
  });
});

test('parameter limits, tested in their fixed order, all InvalidArg', () => {
  const salt7 = SALT.subarray(0, 7);
  const rows = [
    [{ outputLen: 3 }, 'Output is too short'],
    [{ memoryCost: 7 }, 'Memory cost is too small'],
    [{ memoryCost: 15, parallelism: 2 }, 'Memory cost is too small'],
    [{ timeCost: 0 }, 'Time cost is too small'],
    [{ parallelism: 0 }, 'Too few lanes'],
    [{ parallelism: 0, memoryCost: 7 }, 'Memory cost is too small'],
    [{ parallelism: 16777216 }, 'Memory cost is too small'],
    [{ parallelism: 16777216, memoryCost: 134217728 }, 'Too many lanes'],
    [{ parallelism: 536870912, memoryCost: 8 }, 'Too many lanes'], // 8 x lanes is 0 modulo 2^32
    [{ outputLen: 3, timeCost: 0 }, 'Output is too short'],
    [{ salt: salt7 }, 'Salt is too short'],
    [{ salt: salt7, timeCost: 0 }, 'Time cost is too small'],
    [{ salt: new Uint8Array(0) }, 'Salt is too short'],
  ];
  for (const [options, message] of rows) {
    for (const call of [hashSync, hashRawSync]) {
      assert.throws(() => call('pw', { ...FAST, ...options }), { message, code: 'InvalidArg' },
        `${call.name} ${JSON.stringify(options)}`);
    }
  }
  // The boundaries themselves pass.
  const accepted = [{ outputLen: 4 }, { memoryCost: 8 }, { memoryCost: 16, parallelism: 2 }, { salt: SALT.subarray(0, 8) }];
  for (const options of accepted) {
    assert.equal(typeof hashSync('pw', { ...FAST, ...options }), 'string', JSON.stringify(options));
  }
});

// Windows has no address-space limit to run the child under, and under wine
// a refusal that failed would take the host's memory; there the module
// allocator's C++ tests check the refusal.
const noAddressSpaceLimit =
  (process.platform === 'win32' && 'no ulimit -v on Windows') ||
  (process.platform === 'darwin' && 'macOS does not apply ulimit -v to mappings');
// Under a sanitizer (scripts/ci/asan-addon.sh) node cannot even start below
// the limit: the shadow memory alone is terabytes of address space.
const sanitized = process.env.FAST_ARGON2_SANITIZED;

test('working memory the system cannot supply is a GenericFailure', {
  skip: noAddressSpaceLimit || (sanitized && `${sanitized}'s shadow memory does not fit under ulimit -v`),
}, () => {
  // Run under an address-space limit, so the refusal is certain and a
  // failure here can never grow into a machine-wide out-of-memory kill.
  const script = `
    const addon = require(${JSON.stringify(addonPath)});
    const calls = [
      () => addon.hashRawSync('pw', { memoryCost: 4294967295, timeCost: 1 }),
      () => addon.hashSync('pw', { memoryCost: 4294967295, timeCost: 1, parallelism: 4 }),
      () => addon.verifySync('$argon2id$v=19$m=4294967295,t=1,p=1$c2FsdHNhbHQ$AAAAAAAAAAAAAAAAAAAAAA', 'pw'),
    ];
    const seen = calls.map((call) => {
      try { call(); return 'no error'; } catch (error) { return [error.message, error.code]; }
    });
    process.stdout.write(JSON.stringify(seen));`;
  const child = spawnSync('sh', ['-c', 'ulimit -v 8388608 && exec "$0" -e "$1"', process.execPath, script], {
    encoding: 'utf8',
    timeout: 60_000,
  });
  assert.equal(child.status, 0, child.stderr);
  const expected = ['Memory allocation error', 'GenericFailure'];
  assert.deepEqual(JSON.parse(child.stdout), [expected, expected, expected]);
});
