'use strict';
// Run by memory-cgroup.test.js inside a memory cgroup of 1 GiB: the
// WebAssembly build verifying stored strings that ask for 1.5 GiB (sync and
// async), then hashes that fit one after another, each larger than the
// last, so that every one starts a fresh instance beside the memory of the
// one before (which the engine collects when the fresh one grows). Prints
// one JSON line; being killed by the OOM killer is the failure it looks for.
const wasm = require('../../../lib/wasm');

const salt = Buffer.from('saltsaltsaltsalt').toString('base64').replace(/=+$/, '');
const tag = Buffer.alloc(32, 7).toString('base64').replace(/=+$/, '');
const stored = (kib) => `$argon2id$v=19$m=${kib},t=1,p=1$${salt}$${tag}`;

async function settle(call) {
  const started = Date.now();
  try {
    return { value: await call(), ms: Date.now() - started };
  } catch (err) {
    return { error: [err.message, err.code], ms: Date.now() - started };
  }
}

async function main() {
  const report = { refused: [], fits: [] };
  for (let i = 0; i < 3; i++) report.refused.push(await settle(() => wasm.verifySync(stored(1536 * 1024), 'pw')));
  report.refused.push(await settle(() => wasm.verify(stored(1536 * 1024), 'pw')));
  for (const mib of [384, 512, 640, 768]) {
    report.fits.push(await settle(() => wasm.hashRawSync('pw', { memoryCost: mib * 1024, timeCost: 1, salt: Buffer.alloc(16) }).length));
  }
  process.stdout.write(`${JSON.stringify(report)}\n`);
}

main();
