'use strict';
// The add-on reads no environment variable: the allocator compiled into it
// keeps its defaults whatever MIMALLOC_* says. Each of these once ended the
// process at the first large hash or wrote on stderr.
const test = require('node:test');
const assert = require('node:assert/strict');
const { spawnSync } = require('node:child_process');
const { addonPath } = require('./support/addon');

const CHILD = `
const addon = require(${JSON.stringify(addonPath)});
const options = { memoryCost: 65536, parallelism: 4 };
const encoded = addon.hashSync('pw', options);
if (!addon.verifySync(encoded, 'pw')) process.exit(3);
addon.hash('pw', options).then((text) => process.stdout.write(text.slice(0, 10)));
`;

test("mimalloc's environment variables change nothing", () => {
  for (const env of [
    { MIMALLOC_LIMIT_OS_ALLOC: '1' },
    { MIMALLOC_VERBOSE: '1', MIMALLOC_SHOW_ERRORS: '1' },
    { MIMALLOC_SHOW_STATS: '1' },
    { MIMALLOC_RESERVE_OS_MEMORY: '64GiB', MIMALLOC_ARENA_EAGER_COMMIT: '1' },
  ]) {
    const child = spawnSync(process.execPath, ['-e', CHILD], { encoding: 'utf8', env: { ...process.env, ...env } });
    assert.deepEqual(
      { status: child.status, signal: child.signal, stdout: child.stdout, stderr: child.stderr },
      { status: 0, signal: null, stdout: '$argon2id$', stderr: '' },
      JSON.stringify(env)
    );
  }
});
