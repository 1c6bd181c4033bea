'use strict';
// Run by out-of-memory.test.js. Hashes 200 MiB (the piece is kept for
// reuse), then lowers its own RLIMIT_AS to what it has mapped plus 150 MiB:
// a 300 MiB hash fits only once the kept piece is given back; 4 GiB never
// fits; four concurrent 300 MiB hashes each settle. Prints one JSON line.
// The piece is wiped after the hash returns, by a thread that then hands it
// to the cache, whose reaper thread starts then: the mappings are read once
// they have stopped changing.
const { execFileSync } = require('node:child_process');
const fs = require('node:fs');
const { addon } = require('./addon');

const MiB = 1024; // KiB

async function settle(call) {
  try {
    const value = await call();
    return { value: Buffer.isBuffer(value) ? value.length : value };
  } catch (err) {
    return { error: [err.message, err.code] };
  }
}

const vmSize = () => Number(/^VmSize:\s+(\d+) kB/m.exec(fs.readFileSync('/proc/self/status', 'utf8'))[1]) * 1024;

async function settledVmSize() {
  let last = vmSize();
  for (let stable = 0; stable < 3; ) {
    await new Promise((resolve) => setTimeout(resolve, 50));
    const now = vmSize();
    stable = now === last ? stable + 1 : 0;
    last = now;
  }
  return last;
}

async function main() {
  // The worker pool's threads exist before the limit drops: hashes long
  // enough that every thread of the pool takes one and has the allocator's
  // memory of its own (cheap ones may all run on one thread).
  await Promise.all(Array.from({ length: 16 }, () => addon.hash('pw', { memoryCost: 2048, timeCost: 2 })));
  addon.hashRawSync('pw', { memoryCost: 200 * MiB, timeCost: 1 });
  const mapped = await settledVmSize();
  execFileSync('prlimit', ['--pid', String(process.pid), `--as=${mapped + (150 << 20)}`]);

  const report = {};
  report.afterKept = await settle(() => addon.hashRawSync('pw', { memoryCost: 300 * MiB, timeCost: 1 }));
  report.tooLarge = await settle(() => addon.hashRawSync('pw', { memoryCost: 4096 * MiB, timeCost: 1 }));
  report.concurrent = await Promise.all(
    Array.from({ length: 4 }, () => settle(() => addon.hashRaw('pw', { memoryCost: 300 * MiB, timeCost: 1 })))
  );
  process.stdout.write(`${JSON.stringify(report)}\n`);
}

main();
