'use strict';
// Run by memory-cgroup.test.js inside a memory cgroup of 1 GiB. Prints one
// JSON line: how hostile strings and four concurrent 600 MiB verifications
// settled. Being killed by the OOM killer is the failure it looks for.
const { addon } = require('./addon');

const MiB = 1024; // KiB
const salt = Buffer.from('saltsaltsaltsalt').toString('base64').replace(/=+$/, '');
const tag = Buffer.alloc(32, 7).toString('base64').replace(/=+$/, '');
const hostile = (m) => `$argon2id$v=19$m=${m},t=1,p=1$${salt}$${tag}`;

async function settle(call) {
  try {
    return { value: await call() };
  } catch (err) {
    return { error: [err.message, err.code] };
  }
}

async function main() {
  const report = {};
  report.hostileSync = [2048 * MiB, 4194303 * MiB, 0xffffffff].map((m) => {
    try {
      return { value: addon.verifySync(hostile(m), 'pw') };
    } catch (err) {
      return { error: [err.message, err.code] };
    }
  });
  report.hostileAsync = await Promise.all([1536 * MiB, 0xffffffff].map((m) => settle(() => addon.verify(hostile(m), 'pw'))));

  const stored = addon.hashSync('pw', { memoryCost: 600 * MiB, timeCost: 1 });
  report.concurrent = await Promise.all(Array.from({ length: 4 }, () => settle(() => addon.verify(stored, 'pw'))));
  report.afterwards = await settle(() => addon.verify(addon.hashSync('pw', { memoryCost: 64 * MiB, timeCost: 1 }), 'pw'));
  process.stdout.write(`${JSON.stringify(report)}\n`);
}

main();
