#!/usr/bin/env node
'use strict';
// Verification of hostile stored strings, through verifySync and verify:
// memory costs at the 32-bit limit must fail with "Memory allocation error"
// at once, lane counts at and past their limits get their fixed errors,
// fields of a megabyte are handled in linear time, and every truncation of a
// valid string is an error or false, never true and never a crash.
// The script runs as a child of a resident-memory watchdog (guard.js),
// so a memory cost that is granted instead of refused fails the run instead
// of exhausting the machine.
// Exits non-zero on the first wrong outcome or on a case over its time bound.
//
//   node scripts/stress/hostile.js      (FAST_ARGON2_BUILD_DIR picks the build)
const path = require('node:path');

if (require('./guard').superviseSelf({ rssMiB: 3072 })) return;

const root = path.join(__dirname, '..', '..');
const addon = require(path.join(path.resolve(root, process.env.FAST_ARGON2_BUILD_DIR || 'build'), 'fast_argon2.node'));
const { hashSync, verifySync, verify } = addon;

let failures = 0;
let cases = 0;
let slowest = { label: '', ms: 0 };
function fail(message) {
  failures++;
  console.error(`FAIL ${message}`);
}

const ALLOC = ['Memory allocation error', 'GenericFailure'];
const DECODE = ['Decoding failed', 'InvalidArg'];
const invalid = (message) => [message, 'InvalidArg'];

// Runs one stored string through both verification exports and checks the
// outcome: `false`, `true`, or [message, code] for an error.
async function expectOutcome(label, encoded, password, expected, boundMs, options) {
  cases++;
  const describe = (outcome) => JSON.stringify(outcome);
  const started = process.hrtime.bigint();
  let outcome;
  try {
    outcome = verifySync(encoded, password, options);
  } catch (error) {
    outcome = [error.message, error.code];
  }
  const syncMs = Number(process.hrtime.bigint() - started) / 1e6;
  if (syncMs > slowest.ms) slowest = { label, ms: syncMs };
  if (describe(outcome) !== describe(expected)) fail(`${label}: verifySync gave ${describe(outcome)}, want ${describe(expected)}`);
  if (syncMs > boundMs) fail(`${label}: verifySync took ${syncMs.toFixed(0)} ms (bound ${boundMs} ms)`);
  try {
    outcome = await verify(encoded, password, options);
  } catch (error) {
    outcome = [error.message, error.code];
  }
  if (describe(outcome) !== describe(expected)) fail(`${label}: verify gave ${describe(outcome)}, want ${describe(expected)}`);
  return syncMs;
}

const b64 = (bytes) => Buffer.from(bytes).toString('base64').replace(/=+$/, '');
const SALT = b64('saltsaltsalt');
const TAG = b64(Buffer.alloc(32, 7));
const withParams = (params, variant = 'argon2id') => `$${variant}$v=19$${params}$${SALT}$${TAG}`;
const MiB = 2 ** 20;

async function limits() {
  const rows = [
    ['m at the 32-bit limit', withParams('m=4294967295,t=1,p=1'), ALLOC],
    ['m at the limit, 4 lanes', withParams('m=4294967295,t=1,p=4'), ALLOC],
    ['m at the limit, Argon2d', withParams('m=4294967295,t=3,p=1', 'argon2d'), ALLOC],
    ['m = 2^31', withParams('m=2147483648,t=1,p=1'), ALLOC],
    ['m = 8p at the lane limit (128 GiB)', withParams('m=134217720,t=1,p=16777215'), ALLOC],
    ['largest lanes with the largest m', withParams('m=4294967295,t=4294967295,p=16777215'), ALLOC],
    ['one lane past the limit', withParams('m=4294967295,t=1,p=16777216'), invalid('Too many lanes')],
    ['lanes at the 32-bit limit', withParams('m=4294967295,t=1,p=4294967295'), invalid('Too many lanes')],
    ['8p wraps to 0', withParams('m=8,t=1,p=536870912'), invalid('Too many lanes')],
    ['lanes over the memory', withParams('m=8,t=1,p=16777215'), invalid('Memory cost is too small')],
    ['no lanes', withParams('m=8,t=1,p=0'), invalid('Too few lanes')],
    ['no passes', withParams('m=8,t=0,p=1'), invalid('Time cost is too small')],
    ['m past 32 bits', withParams('m=4294967296,t=1,p=1'), DECODE],
    ['t past 32 bits', withParams('m=8,t=99999999999999999999,p=1'), DECODE],
  ];
  for (const [label, encoded, expected] of rows) {
    // Refused memory is reported before any of it is touched: fast.
    await expectOutcome(label, encoded, 'pw', expected, 2000);
  }
}

async function megabyteFields() {
  const bigSalt = b64(Buffer.alloc(MiB, 0x5a));
  const bigTag = b64(Buffer.alloc(MiB, 0x33));
  const rows = [
    ['1 MiB salt', `$argon2id$v=19$m=8,t=1,p=1$${bigSalt}$${TAG}`, false],
    ['1 MiB tag', `$argon2id$v=19$m=8,t=1,p=1$${SALT}$${bigTag}`, false],
    ['1 MiB associated data', `$argon2id$v=19$m=8,t=1,p=1,data=${bigSalt}$${SALT}$${TAG}`, false],
    ['1 MiB unknown pair', `$argon2id$v=19$m=8,t=1,p=1,x=${'y'.repeat(MiB)}$${SALT}$${TAG}`, false],
    ['a megabyte of skipped pairs', `$argon2id$v=19$m=8,t=1,p=1,${'k=v,'.repeat(MiB / 4)}$${SALT}$${TAG}`, false],
    ['a megabyte of repeated m', `$argon2id$v=19$${'m=8,'.repeat(MiB / 4)}t=1,p=1$${SALT}$${TAG}`, false],
    ['1 MB of digits in m', withParams(`m=${'9'.repeat(MiB)},t=1,p=1`), DECODE],
    ['1 MB of zeros in m', withParams(`m=${'0'.repeat(MiB)},t=1,p=1`), DECODE],
    ['1 MB of digits in v', `$argon2id$v=${'1'.repeat(MiB)}$m=8,t=1,p=1$${SALT}$${TAG}`, DECODE],
    ['1 MB of commas', withParams(`m=8,t=1,p=1${','.repeat(MiB)}`), DECODE],
    ['1 MB of separators', '$'.repeat(MiB), DECODE],
    ['1 MB salt that is not Base64', `$argon2id$v=19$m=8,t=1,p=1$${'*'.repeat(MiB)}$${TAG}`, DECODE],
    ['1 MB tag with padding at the end', `$argon2id$v=19$m=8,t=1,p=1$${SALT}$${bigTag.slice(0, -2)}==`, DECODE],
    ['1 MB after the tag', `${withParams('m=8,t=1,p=1')}${'\n'.repeat(MiB)}`, DECODE],
  ];
  for (const [label, encoded, expected] of rows) {
    await expectOutcome(label, encoded, 'pw', expected, 5000);
  }
  // A megabyte password and secret against a string made for them.
  const password = 'p'.repeat(MiB);
  const secret = Buffer.alloc(MiB, 1);
  const stored = hashSync(password, { memoryCost: 8, timeCost: 1, secret });
  await expectOutcome('1 MiB password and secret', stored, password, true, 5000, { secret });
  await expectOutcome('1 MiB password, other secret', stored, password, false, 5000, { secret: Buffer.alloc(MiB, 2) });
}

const KNOWN_FAILURES = new Set([
  'Decoding failed', 'Salt is too short', 'Output is too short', 'Memory cost is too small',
  'Time cost is too small', 'Too few lanes', 'Too many lanes',
]);

async function truncations() {
  const stored = [
    hashSync('truncate me', { memoryCost: 8, timeCost: 1 }),
    hashSync('truncate me', { memoryCost: 64, timeCost: 2, parallelism: 4, outputLen: 16, algorithm: 1 }),
    hashSync('truncate me', { memoryCost: 8, timeCost: 1, version: 0 }).replace('$m=8,', '$keyid=zz,m=8,'),
  ];
  let prefixes = 0;
  for (const full of stored) {
    await expectOutcome(`full ${full.slice(0, 20)}`, full, 'truncate me', true, 2000);
    const pending = [];
    for (let length = 0; length < full.length; length++) {
      const prefix = full.slice(0, length);
      prefixes++;
      cases++;
      let outcome;
      try {
        outcome = verifySync(prefix, 'truncate me');
      } catch (error) {
        outcome = error;
      }
      const acceptable = (o) => o === false || (o instanceof Error && KNOWN_FAILURES.has(o.message) && o.code === 'InvalidArg');
      if (!acceptable(outcome)) fail(`prefix ${JSON.stringify(prefix)}: verifySync gave ${outcome}`);
      pending.push(
        verify(prefix, 'truncate me').then(
          (value) => acceptable(value) || fail(`prefix ${JSON.stringify(prefix)}: verify resolved ${value}`),
          (error) => acceptable(error) || fail(`prefix ${JSON.stringify(prefix)}: verify rejected ${error.message}`)
        )
      );
    }
    await Promise.all(pending);
  }
  return prefixes;
}

(async () => {
  const begun = process.hrtime.bigint();
  await limits();
  await megabyteFields();
  const prefixes = await truncations();
  const seconds = Number(process.hrtime.bigint() - begun) / 1e9;
  console.log(
    `stress-hostile: ${cases} hostile verifications (${prefixes} truncations) in ${seconds.toFixed(1)} s, ` +
      `slowest "${slowest.label}" ${slowest.ms.toFixed(1)} ms, ${failures} wrong`);
  process.exit(failures === 0 ? 0 : 1);
})();
