'use strict';
// What results cost. A raw hash costs what a Buffer of its size costs:
// results dropped in a synchronous loop are collected as the loop goes, and
// their memory goes back, instead of waiting for finalizers that only the
// event loop runs. A result no string can hold is refused before any work.
const test = require('node:test');
const assert = require('node:assert/strict');
const { spawnSync } = require('node:child_process');
const { addon, addonPath, FAST } = require('./support/addon');

const MiB = 1 << 20;

// Under a sanitizer (scripts/ci/asan-addon.sh) freed memory stays in its
// quarantine on purpose, so the resident set keeps it.
const sanitized = process.env.FAST_ARGON2_SANITIZED;

test('256 discarded 1 MiB hashRawSync results leave no 256 MiB behind', {
  skip: sanitized && `${sanitized}'s quarantine keeps freed memory resident`,
}, () => {
  const script = `
    const addon = require(${JSON.stringify(addonPath)});
    const rss = () => process.memoryUsage().rss;
    const options = { memoryCost: 8, timeCost: 1, outputLen: ${MiB}, salt: Buffer.alloc(16, 1) };
    addon.hashRawSync('pw', options);
    global.gc();
    const before = rss();
    for (let i = 0; i < 256; i++) addon.hashRawSync('pw', options);
    global.gc();
    process.stdout.write(JSON.stringify({ grown: rss() - before }));
  `;
  const out = spawnSync(process.execPath, ['--expose-gc', '-e', script], { encoding: 'utf8' });
  assert.equal(out.status, 0, out.stderr);
  const { grown } = JSON.parse(out.stdout);
  assert.ok(grown < 96 * MiB, `resident set grew by ${(grown / MiB).toFixed(0)} MiB`);
});

test('an encoded hash longer than the longest string is refused at once', async () => {
  const refused = { message: 'Memory allocation error', code: 'GenericFailure' };
  // 2^32 - 1 bytes of tag would be 5.7 GB of text; 2^29 bytes, 716 MB.
  for (const outputLen of [-1, 2 ** 29]) {
    const started = Date.now();
    assert.throws(() => addon.hashSync('pw', { ...FAST, outputLen }), refused);
    await assert.rejects(addon.hash('pw', { ...FAST, outputLen }), refused);
    assert.ok(Date.now() - started < 1000, `outputLen ${outputLen} took ${Date.now() - started} ms`);
  }
});
