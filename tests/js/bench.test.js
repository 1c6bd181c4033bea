'use strict';
// The side-by-side benchmark is run by hand, not by CI: a smoke run of our
// own rows keeps its modules and row table loading (a merge once left a row
// importing a function its module no longer exported).
const test = require('node:test');
const assert = require('node:assert/strict');
const path = require('node:path');
const { spawnSync } = require('node:child_process');

const run = path.join(__dirname, '..', '..', 'bench', 'run.js');

test('bench/run.js lists its rows and measures each of ours once', { skip: process.env.FAST_ARGON2_EMULATED && 'a whole benchmark run under an emulator' }, () => {
  const list = spawnSync(process.execPath, [run, '--list'], { encoding: 'utf8' });
  assert.equal(list.status, 0, list.stderr);
  const labels = list.stdout.trim().split('\n').map((line) => line.replace(/^\S+\s+/, ''));

  const quick = spawnSync(process.execPath, [run, '--quick', '--libs', 'fast-argon2', '--no-write'], { encoding: 'utf8' });
  assert.equal(quick.status, 0, quick.stderr);
  for (const label of labels) assert.ok(quick.stdout.includes(label), `no row "${label}" in:\n${quick.stdout}`);
});
