#!/usr/bin/env node
'use strict';
// Packs fast-argon2 and installs the tarball into fresh projects the way a
// user does, then uses it there (hash and verify from CommonJS, the helpers
// subpath, the ES module import, the command from node_modules/.bin):
//   1. `npm install <tgz>`: with a prebuilt add-on for this machine in the
//      tarball the install script only reports it and builds nothing;
//      without one it builds from source; then every JavaScript block of
//      the README runs, each in a fresh project using that install
//      (scripts/ci/readme-samples.js);
//   2. `npm install --ignore-scripts <tgz>`: the prebuilt add-on loads all the
//      same; without one, require names the command to run, and after it
//      (`npm rebuild fast-argon2`) the package loads;
//   3. with the prebuilt add-ons removed and no build tools on PATH (--no-toolchain),
//      require and `npm rebuild` fail saying what is missing;
//   4. with the prebuilt add-ons removed and the tools there (--from-source),
//      `npm rebuild` builds from the tarball's sources alone (node-api-headers
//      hoisted beside the package, mimalloc from third_party/) and it loads.
// Usage: node scripts/ci/pack-smoke.js [--no-toolchain] [--from-source] [--keep]
//   --no-toolchain  installs with a PATH holding only node, npm and sh, as on
//                   a machine without cmake, g++ or make
//                   (scripts/ci/pack-install-check.sh also hides libmimalloc)
//   --keep          leaves the folders
const { spawnSync } = require('node:child_process');
const fs = require('node:fs');
const os = require('node:os');
const path = require('node:path');
const { prebuiltFolder, thisTarget } = require('../../lib/native.js');
const { runReadmeSamples } = require('./readme-samples.js');

const root = path.join(__dirname, '..', '..');
const keep = process.argv.includes('--keep');
const noToolchain = process.argv.includes('--no-toolchain');
const fromSource = process.argv.includes('--from-source');
const work = fs.mkdtempSync(path.join(os.tmpdir(), 'fast-argon2-pack-'));

// A PATH without cmake, g++ or make: node, npm, npx and sh, nothing else.
function bareBin() {
  const bin = path.join(work, 'bare-bin');
  fs.mkdirSync(bin);
  const which = (name) => spawnSync('sh', ['-c', `command -v ${name}`], { encoding: 'utf8' }).stdout.trim();
  fs.symlinkSync(process.execPath, path.join(bin, 'node'));
  for (const name of ['npm', 'npx', 'sh']) fs.symlinkSync(fs.realpathSync(which(name)), path.join(bin, name));
  return bin;
}
const env = { ...process.env, CI: '', ...(noToolchain ? { PATH: bareBin() } : {}) };

function run(command, args, cwd, { input, check = true, env: runEnv = env } = {}) {
  const result = spawnSync(command, args, { cwd, input, encoding: 'utf8', env: { ...runEnv, CI: '' } });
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
const argon2 = require('fast-argon2');
const assert = require('node:assert/strict');
const encoded = argon2.hashSync('smoke password', { timeCost: 3 });
assert.match(encoded, /^\\$argon2id\\$v=19\\$m=19456,t=3,p=1\\$/);
assert.equal(argon2.verifySync(encoded, 'smoke password'), true);
assert.equal(argon2.verifySync(encoded, 'wrong'), false);
assert.equal(require('fast-argon2/helpers').needsRehash(encoded, { timeCost: 4 }), true);
const file = Object.keys(require.cache).find((f) => f.endsWith('.node'));
console.log(require('node:path').relative(process.cwd(), file));
`;

const ESM_SMOKE = `
import argon2, { hashSync, verifySync, hash, verify, Algorithm } from 'fast-argon2';
import { verifyGuardedSync } from 'fast-argon2/helpers';
import assert from 'node:assert/strict';
assert.equal(argon2.hashSync, hashSync);
const encoded = hashSync('smoke password', { algorithm: Algorithm.Argon2i });
assert.ok(encoded.startsWith('$argon2i$'));
assert.equal(verifySync(encoded, 'smoke password'), true);
assert.equal(verifyGuardedSync(encoded, 'smoke password', { maxMemoryCost: 65536 }), true);
assert.equal(await verify(await hash('async password'), 'async password'), true);
console.log('ES module import, promise forms: ok');
`;

// Everything an application does with the installed package.
function useIn(app) {
  const loaded = run(process.execPath, ['-e', CJS_SMOKE], app).stdout.trim();
  fs.writeFileSync(path.join(app, 'smoke.mjs'), ESM_SMOKE);
  run(process.execPath, ['smoke.mjs'], app);
  const bin = path.join(app, 'node_modules', '.bin', 'fast-argon2');
  const encoded = run(bin, ['hash', '--memory-cost', '8192'], app, { input: 'cli password\n' }).stdout.trim();
  run(bin, ['verify', encoded], app, { input: 'cli password\n' });
  const mismatch = run(bin, ['verify', encoded], app, { input: 'other\n', check: false });
  if (mismatch.status !== 1) throw new Error(`verify of a wrong password exited ${mismatch.status}`);
  return loaded;
}

try {
  let tarball;
  let shipped;
  step('npm pack', () => {
    const packed = run('npm', ['pack', '--json', '--ignore-scripts', '--pack-destination', work], root);
    const [info] = JSON.parse(packed.stdout);
    tarball = path.join(work, info.filename);
    shipped = info.files.map((f) => f.path).filter((f) => f.startsWith('prebuilds/'));
    console.log(`     ${info.filename}: ${info.entryCount} files, ${(info.size / 1024).toFixed(0)} KiB; ${shipped.join(' ') || 'no prebuilt add-ons'}`);
  });
  const prebuilt = `prebuilds/${prebuiltFolder(thisTarget())}/fast_argon2.node`;
  const hasPrebuilt = shipped.includes(prebuilt);
  const expected = hasPrebuilt ? `node_modules/fast-argon2/${prebuilt}` : 'node_modules/fast-argon2/build/fast_argon2.node';
  if (noToolchain && !hasPrebuilt) throw new Error(`--no-toolchain needs ${prebuilt} in the tarball: run npm run prebuild`);

  const app = freshProject('with-scripts');
  step(`npm install <tarball> (${hasPrebuilt ? 'uses the prebuilt add-on' : 'builds from source'})`, () => {
    const installed = run('npm', ['install', '--no-audit', '--no-fund', '--foreground-scripts', tarball], app);
    const built = fs.existsSync(path.join(app, 'node_modules', 'fast-argon2', 'build'));
    if (hasPrebuilt && (built || !installed.stdout.includes(`using the prebuilt ${prebuilt}`))) {
      throw new Error(`the install script built from source or did not report the prebuilt add-on:\n${installed.stdout}`);
    }
  });
  step('CommonJS, helpers, ES module import and the command', () => {
    const loaded = useIn(app);
    if (loaded !== expected) throw new Error(`loaded ${loaded}, expected ${expected}`);
    console.log(`     loaded ${loaded}`);
  });
  step('the README\'s JavaScript blocks, as written, against the installed package', () => {
    const { blocks, failed, reports } = runReadmeSamples(path.join(app, 'node_modules'));
    if (failed > 0 || blocks === 0) throw new Error(`README samples:\n${reports.join('\n')}`);
    console.log(`     ${blocks} blocks ran`);
  });

  if (fromSource) {
    const built = freshProject('from-source');
    step('no prebuilt add-on: npm rebuild builds from the tarball\'s sources and it loads', () => {
      run('npm', ['install', '--no-audit', '--no-fund', '--ignore-scripts', tarball], built, { env: process.env });
      const pkg = path.join(built, 'node_modules', 'fast-argon2');
      fs.rmSync(path.join(pkg, 'prebuilds'), { recursive: true });
      run('npm', ['rebuild', 'fast-argon2'], built, { env: process.env });
      const loaded = useIn(built);
      if (loaded !== 'node_modules/fast-argon2/build/fast_argon2.node') throw new Error(`loaded ${loaded}`);
      const needed = run('readelf', ['-d', path.join(built, loaded)], built, { env: process.env }).stdout;
      if (/mimalloc/.test(needed)) throw new Error(`the source build needs a libmimalloc:\n${needed}`);
      const headers = fs.existsSync(path.join(built, 'node_modules', 'node-api-headers')) ? 'hoisted beside it' : 'nested';
      console.log(`     loaded ${loaded}; node-api-headers ${headers}; no libmimalloc needed`);
    });
  }

  const unscripted = freshProject('ignore-scripts');
  step('npm install --ignore-scripts <tarball>', () => {
    run('npm', ['install', '--no-audit', '--no-fund', '--ignore-scripts', tarball], unscripted);
  });
  if (hasPrebuilt) {
    step('the prebuilt add-on loads without the install script', () => useIn(unscripted));
  } else {
    // With the WebAssembly build in the tarball, require uses it and says so.
    const wasmShipped = shipped.includes('prebuilds/wasm32/fast_argon2.wasm');
    step('require names the command to run; after it the package loads', () => {
      const failed = run(process.execPath, ['-e', "require('fast-argon2')"], unscripted, { check: false });
      const fellBack = wasmShipped && failed.status === 0 && failed.stderr.includes('using the WebAssembly build');
      if (!fellBack && (failed.status === 0 || !failed.stderr.includes('npm rebuild fast-argon2'))) {
        throw new Error(`expected the not-built message, got (${failed.status}):\n${failed.stderr}`);
      }
      run('npm', ['rebuild', 'fast-argon2'], unscripted);
      useIn(unscripted);
    });
  }

  if (noToolchain) {
    step('no prebuilt add-on and no build tools: require and npm rebuild say what is missing', () => {
      fs.rmSync(path.join(unscripted, 'node_modules', 'fast-argon2', 'prebuilds'), { recursive: true });
      const failed = run(process.execPath, ['-e', "require('fast-argon2')"], unscripted, { check: false });
      if (failed.status === 0 || !/has not been built \(no prebuilt add-on for [^)]+\)/.test(failed.stderr)) {
        throw new Error(`expected the not-built message, got (${failed.status}):\n${failed.stderr}`);
      }
      const rebuild = run('npm', ['rebuild', '--foreground-scripts', 'fast-argon2'], unscripted, { check: false });
      const said = rebuild.stdout + rebuild.stderr;
      const named = ['cmake 3.20', 'g++', 'make', 'sudo apt-get install -y cmake g++ gcc make'].every((w) => said.includes(w));
      if (rebuild.status === 0 || !named) throw new Error(`expected build.js to name what is missing, got (${rebuild.status}):\n${said}`);
      console.log(said.split('\n').filter((l) => l.startsWith('fast-argon2:') || l.startsWith('  - ') || l.startsWith('Install')).map((l) => `     ${l}`).join('\n'));
    });
  }
  console.log('pack smoke: all steps passed');
} catch (err) {
  console.error(`FAIL ${err.message}`);
  process.exitCode = 1;
} finally {
  if (keep) console.log(`kept ${work}`);
  else fs.rmSync(work, { recursive: true, force: true });
}
