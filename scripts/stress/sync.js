#!/usr/bin/env node
'use strict';
// Memory soak for the synchronous exports: 100,000 small hashSync/verifySync
// rounds (memoryCost 8, timeCost 1) with fresh secret and salt arrays, plus
// a failing call every tenth round (a limit failure, and a conversion failure
// after the secret was taken). Prints the resident set at intervals and
// exits non-zero if it grows past the bound after warm-up: a leaked
// reference, password copy or result buffer shows up as steady growth.
//
//   node scripts/stress/sync.js [rounds]      (FAST_ARGON2_BUILD_DIR picks the build)
const { addonPath, collector, rssMiB } = require('./common');

const addon = require(addonPath);
const { hashSync, verifySync, hashRawSync } = addon;

const ROUNDS = Number(process.argv[2] || 100_000);
const INTERVAL = 10_000;
const WARM_UP = 20_000;
const BOUND_MIB = 24;

const gc = collector();

let failures = 0;
let baseline = null;
let peak = 0;
const started = process.hrtime.bigint();
for (let round = 1; round <= ROUNDS; round++) {
  const secret = new Uint8Array(32).fill(round & 0xff);
  const salt = new Uint8Array(16).fill((round >> 8) & 0xff);
  const password = `password-${round}`;
  const options = { memoryCost: 8, timeCost: 1, secret, salt };
  const encoded = hashSync(password, options);
  if (!verifySync(encoded, password, { secret }) || verifySync(encoded, `${password}!`, { secret })) {
    console.error(`round ${round}: wrong verdict`);
    process.exit(2);
  }
  if (round % 10 === 0) {
    for (const fail of [
      () => hashRawSync(Buffer.from(password), { ...options, timeCost: 0 }),
      () => hashSync(password, { memoryCost: 8, timeCost: 1, secret, salt: 'not bytes' }),
    ]) {
      try {
        fail();
      } catch {
        failures++;
      }
    }
  }
  if (round % INTERVAL === 0) {
    gc();
    const rss = rssMiB();
    if (round === WARM_UP) baseline = rss;
    if (baseline !== null) peak = Math.max(peak, rss);
    const seconds = Number(process.hrtime.bigint() - started) / 1e9;
    console.log(`round ${String(round).padStart(7)}  rss ${rss.toFixed(1).padStart(7)} MiB  ${seconds.toFixed(1)} s`);
  }
}

if (failures !== (Math.floor(ROUNDS / 10)) * 2) {
  console.error(`expected every failing call to throw, ${failures} did`);
  process.exit(2);
}
if (baseline === null) {
  console.log('too few rounds for a verdict');
  process.exit(0);
}
const growth = peak - baseline;
console.log(`after warm-up: baseline ${baseline.toFixed(1)} MiB, peak ${peak.toFixed(1)} MiB, growth ${growth.toFixed(1)} MiB (bound ${BOUND_MIB} MiB)`);
if (growth > BOUND_MIB) {
  console.error('resident memory keeps growing: something leaks');
  process.exit(1);
}
