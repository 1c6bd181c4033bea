#!/usr/bin/env node
'use strict';
// Packs argon2-native and installs the tarball into fresh projects the way a
// user does, then uses it there:
//   1. `npm install <tgz>` (which builds from source): hashSync and verifySync
//      round trip from CommonJS, the ES module import, the helpers subpath,
//      the command from node_modules/.bin, and the promise forms when built;
//   2. `npm install --ignore-scripts <tgz>`: require fails naming the command
//      to run, and after running exactly that command it loads.
// Usage: node scripts/pack-smoke.js [--keep]   (--keep leaves the folders)
const { spawnSync } = require('node:child_process');
const fs = require('node:fs');
const os = require('node:os');
const path = require('node:path');

const root = path.join(__dirname, '..');
const keep = process.argv.includes('--keep');
const work = fs.mkdtempSync(path.join(os.tmpdir(), 'argon2-native-pack-'));

function run(command, args, cwd, { input, check = true } = {}) {
  const result = spawnSync(command, args, { cwd, input, encoding: 'utf8', env: { ...process.env, CI: '' } });
  if (check && result.status !== 0) {
    throw new Error(`${command} ${args.join(' ')} failed in ${cwd} (${result.status}):\n${result.stdout}${result.stderr}`);
  }
  return result;
}

function step(name, fn) {
  const started = Date.now();
  fn();
  console.log(`ok   ${name} (${((Date.now() - started) / 1000).toFixed(1)} s)`);
}

function freshProject(name) {
  const dir = path.join(work, name);
  fs.mkdirSync(dir);
  fs.writeFileSync(path.join(dir, 'package.json'), JSON.stringify({ name, version: '1.0.0', private: true }));
  return dir;
}

const CJS_SMOKE = `
const argon2 = require('argon2-native');
const assert = require('node:assert/strict');
const encoded = argon2.hashSync('smoke password', { timeCost: 3 });
assert.match(encoded, /^\\$argon2id\\$v=19\\$m=19456,t=3,p=1\\$/);
assert.equal(argon2.verifySync(encoded, 'smoke password'), true);
assert.equal(argon2.verifySync(encoded, 'wrong'), false);
assert.equal(require('argon2-native/helpers').needsRehash(encoded, { timeCost: 4 }), true);
console.log(Object.keys(argon2).join(' '));
`;

const ESM_SMOKE = `
import argon2, { hashSync, verifySync, hash, verify, Algorithm } from 'argon2-native';
import { verifyGuardedSync } from 'argon2-native/helpers';
import assert from 'node:assert/strict';
assert.equal(argon2.hashSync, hashSync);
const encoded = hashSync('smoke password', { algorithm: Algorithm.Argon2i });
assert.ok(encoded.startsWith('$argon2i$'));
assert.equal(verifySync(encoded, 'smoke password'), true);
assert.equal(verifyGuardedSync(encoded, 'smoke password', { maxMemoryCost: 65536 }), true);
if (typeof hash === 'function') {
  assert.equal(await verify(await hash('async password'), 'async password'), true);
  console.log('promise forms: ok');
} else {
  console.log('promise forms: not built yet');
}
`;

try {
  let tarball;
  step('npm pack', () => {
    const packed = run('npm', ['pack', '--json', '--ignore-scripts', '--pack-destination', work], root);
    const [info] = JSON.parse(packed.stdout);
    tarball = path.join(work, info.filename);
    console.log(`     ${info.filename}: ${info.entryCount} files, ${(info.size / 1024).toFixed(0)} KiB`);
  });

  const app = freshProject('smoke-app');
  step('npm install <tarball> (builds from source)', () => {
    run('npm', ['install', '--no-audit', '--no-fund', tarball], app);
  });
  step('CommonJS: hashSync and verifySync round trip, helpers subpath', () => {
    console.log(`     exports: ${run(process.execPath, ['-e', CJS_SMOKE], app).stdout.trim()}`);
  });
  step('ES module import', () => {
    fs.writeFileSync(path.join(app, 'smoke.mjs'), ESM_SMOKE);
    console.log(`     ${run(process.execPath, ['smoke.mjs'], app).stdout.trim()}`);
  });
  step('argon2-native command from node_modules/.bin', () => {
    const bin = path.join(app, 'node_modules', '.bin', 'argon2-native');
    const encoded = run(bin, ['hash', '--memory-cost', '8192'], app, { input: 'cli password\n' }).stdout.trim();
    run(bin, ['verify', encoded], app, { input: 'cli password\n' });
    const mismatch = run(bin, ['verify', encoded], app, { input: 'other\n', check: false });
    if (mismatch.status !== 1) throw new Error(`verify of a wrong password exited ${mismatch.status}`);
  });

  const unbuilt = freshProject('smoke-no-scripts');
  step('npm install --ignore-scripts <tarball>: require names the command to run', () => {
    run('npm', ['install', '--no-audit', '--no-fund', '--ignore-scripts', tarball], unbuilt);
    const failed = run(process.execPath, ['-e', "require('argon2-native')"], unbuilt, { check: false });
    if (failed.status === 0 || !failed.stderr.includes('npm rebuild argon2-native')) {
      throw new Error(`expected the not-built message, got (${failed.status}):\n${failed.stderr}`);
    }
  });
  step('npm rebuild argon2-native, as the message says, then it loads', () => {
    run('npm', ['rebuild', 'argon2-native'], unbuilt);
    run(process.execPath, ['-e', CJS_SMOKE], unbuilt);
  });
  console.log('pack smoke: all steps passed');
} catch (err) {
  console.error(`FAIL ${err.message}`);
  process.exitCode = 1;
} finally {
  if (keep) console.log(`kept ${work}`);
  else fs.rmSync(work, { recursive: true, force: true });
}
