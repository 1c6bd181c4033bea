'use strict';
// Run by out-of-memory.test.js. Takes large inputs, reports its address-space
// size and waits while the parent lowers its RLIMIT_AS to a little above
// that; then every call below must fail with "Memory allocation error", none
// may end the process, and a cheap hash must still work afterwards.
const fs = require('node:fs');
const readline = require('node:readline');
const { addon } = require('./addon');

const BIG = 200 << 20; // twice the room the parent leaves
const CHEAP = { memoryCost: 8, timeCost: 1 };
const WARM_UP = { memoryCost: 2048, timeCost: 2 };

async function outcome(call) {
  let pending;
  try {
    pending = call();
  } catch (err) {
    return ['thrown', err.message, err.code];
  }
  try {
    await pending;
    return ['ok'];
  } catch (err) {
    return [pending instanceof Promise ? 'rejected' : 'thrown', err.message, err.code];
  }
}

async function main() {
  const stored = addon.hashSync('pw', CHEAP);
  // Warm up the worker pool, so its threads exist, each with the allocator's
  // memory of its own, before the limit drops: hashes long enough that every
  // thread of the pool takes one (cheap ones may all run on the same thread).
  await Promise.all(Array.from({ length: 16 }, () => addon.hash('pw', WARM_UP)));
  const bytes = Buffer.alloc(BIG, 0x61);
  const text = bytes.toString('latin1'); // flat, so reading it needs no memory
  const vmSize = /^VmSize:\s+(\d+) kB/m.exec(fs.readFileSync('/proc/self/status', 'utf8'))[1] * 1024;
  process.stdout.write(`ready ${vmSize}\n`);
  await readline.createInterface({ input: process.stdin })[Symbol.asyncIterator]().next();

  const { hashSync, hashRawSync, verifySync, hash, hashRaw, verify } = addon;
  const calls = {
    'hashSync: password bytes': () => hashSync(bytes, CHEAP),
    'hashSync: password string': () => hashSync(text, CHEAP),
    'hashSync: secret': () => hashSync('pw', { ...CHEAP, secret: bytes }),
    'hashSync: salt': () => hashSync('pw', { ...CHEAP, salt: bytes }),
    'hashRawSync: password bytes': () => hashRawSync(bytes, CHEAP),
    'hashRawSync: working memory': () => hashRawSync('pw', { memoryCost: 1 << 20, timeCost: 1 }),
    'verifySync: hashed string': () => verifySync(bytes, 'pw'),
    'verifySync: password': () => verifySync(stored, bytes),
    'verifySync: secret': () => verifySync(stored, 'pw', { secret: bytes }),
    'hash: password bytes': () => hash(bytes, CHEAP),
    'hash: password string': () => hash(text, CHEAP),
    'hash: secret': () => hash('pw', { ...CHEAP, secret: bytes }),
    'hash: salt': () => hash('pw', { ...CHEAP, salt: bytes }),
    'hashRaw: working memory': () => hashRaw('pw', { memoryCost: 1 << 20, timeCost: 1 }),
    'verify: hashed string': () => verify(bytes, 'pw'),
    'verify: password': () => verify(stored, bytes),
  };
  const results = {};
  for (const [label, call] of Object.entries(calls)) results[label] = await outcome(call);
  results['afterwards: cheap hashSync'] = await outcome(() => verifySync(hashSync('pw', CHEAP), 'pw') || Promise.reject(new Error('no match')));
  results['afterwards: cheap hash'] = await outcome(() => hash('pw', CHEAP));
  process.stdout.write(`${JSON.stringify(results)}\n`);
}

main();
