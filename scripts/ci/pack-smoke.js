#!/usr/bin/env node
'use strict';
// Packs fast-argon2, its sources and this machine's platform package
// (scripts/pack-all.js) and installs them into fresh projects the way a user
// does, then uses them there (hash and verify from CommonJS, the helpers
// subpath, the ES module import, the command from node_modules/.bin):
//   1. fast-argon2 with this platform's package: the install runs nothing,
//      the platform package's add-on loads with no warning; then every
//      JavaScript block of the README and docs/ pages, as the package holds
//      them, runs, each in a fresh project using that install
//      (scripts/ci/readme-samples.js);
//   2. fast-argon2 alone (optional dependencies left out): the WebAssembly
//      build, with its one warning;
//   3. with no build tools on PATH (--no-toolchain), `fast-argon2 build` names
//      the sources package, then with it installed the tools;
//   4. with the tools there (--from-source), fast-argon2 and @fast-argon2/source:
//      `fast-argon2 build` builds from the package's sources alone
//      (node-api-headers from the registry, mimalloc from third_party/) and
//      the build loads.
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
const { runReadmeSamples, userDocs } = require('./readme-samples.js');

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
console.log(file ? require('node:path').relative(process.cwd(), file) : 'WebAssembly');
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

// Everything an application does with the installed package; the add-on
// file it loaded and what it warned.
function useIn(app) {
  const smoke = run(process.execPath, ['-e', CJS_SMOKE], app);
  const loaded = smoke.stdout.trim();
  fs.writeFileSync(path.join(app, 'smoke.mjs'), ESM_SMOKE);
  run(process.execPath, ['smoke.mjs'], app);
  const bin = path.join(app, 'node_modules', '.bin', 'fast-argon2');
  const encoded = run(bin, ['hash', '--memory-cost', '8192'], app, { input: 'cli password\n' }).stdout.trim();
  run(bin, ['verify', encoded], app, { input: 'cli password\n' });
  const mismatch = run(bin, ['verify', encoded], app, { input: 'other\n', check: false });
  if (mismatch.status !== 1) throw new Error(`verify of a wrong password exited ${mismatch.status}`);
  return { loaded, warned: smoke.stderr };
}

const SCRIPT_WORDS = /script|ignored|blocked/i;
function install(app, tarballs, runEnv = env) {
  const installed = run('npm', ['install', '--no-audit', '--no-fund', '--omit=optional', ...tarballs], app, { env: runEnv });
  const said = (installed.stdout + installed.stderr).split('\n').filter((l) => SCRIPT_WORDS.test(l));
  if (said.length > 0) throw new Error(`npm said something about scripts:\n${said.join('\n')}`);
}

try {
  const folder = prebuiltFolder(thisTarget());
  const version = JSON.parse(fs.readFileSync(path.join(root, 'package.json'), 'utf8')).version;
  const packed = path.join(work, 'packed');
  const tgz = (name) => path.join(packed, `${name}-${version}.tgz`);
  step('pack:all (this platform)', () => {
    if (!fs.existsSync(path.join(root, 'prebuilds', folder, 'fast_argon2.node'))) {
      throw new Error(`no prebuilds/${folder}/fast_argon2.node: run npm run prebuild`);
    }
    const out = run(process.execPath, [path.join(root, 'scripts', 'pack-all.js'), '--out', packed, '--only', folder], root, { env: process.env });
    console.log(out.stdout.trim().split('\n').map((l) => `     ${l}`).join('\n'));
  });
  const platformTgz = tgz(`fast-argon2-${folder}`);
  const expected = `node_modules/@fast-argon2/${folder}/fast_argon2.node`;

  const app = freshProject('with-platform');
  step(`npm install fast-argon2 @fast-argon2/${folder}: nothing runs`, () => install(app, [tgz('fast-argon2'), platformTgz]));
  step('CommonJS, helpers, ES module import and the command: the platform package, no warning', () => {
    const { loaded, warned } = useIn(app);
    if (loaded !== expected || warned !== '') throw new Error(`loaded ${loaded}, expected ${expected}; warned: ${warned}`);
    console.log(`     loaded ${loaded}`);
  });
  step('the JavaScript blocks of the README and docs/ the package holds, as written, against it', () => {
    // Read from the installed copies: a page left out of the package is a
    // link that breaks in node_modules, and shows here as a missing page.
    const shipped = userDocs(path.join(app, 'node_modules', 'fast-argon2'));
    const own = userDocs().map((page) => path.relative(path.join(__dirname, '..', '..'), page));
    const missing = own.filter((page) => !fs.existsSync(path.join(app, 'node_modules', 'fast-argon2', page)));
    if (missing.length > 0) throw new Error(`not in the package: ${missing.join(', ')}`);
    const { blocks, failed, reports } = runReadmeSamples(path.join(app, 'node_modules'), shipped);
    if (failed > 0 || blocks === 0) throw new Error(`documentation samples:\n${reports.join('\n')}`);
    console.log(`     ${blocks} blocks ran`);
  });

  const alone = freshProject('main-alone');
  step('npm install fast-argon2 without its optional dependencies: the WebAssembly build, one warning', () => {
    install(alone, [tgz('fast-argon2')]);
    const { loaded, warned } = useIn(alone);
    const warnings = warned.match(/FAST_ARGON2_WASM_FALLBACK/g) || [];
    if (loaded !== 'WebAssembly' || warnings.length !== 1) throw new Error(`loaded ${loaded}; warned: ${warned}`);
  });

  if (noToolchain) {
    step('no build tools: fast-argon2 build names the sources package, then with it the tools', () => {
      const bin = path.join(alone, 'node_modules', '.bin', 'fast-argon2');
      const first = run(bin, ['build'], alone, { check: false });
      if (first.status === 0 || !first.stderr.includes(`npm package @fast-argon2/source@${version}`) || !first.stderr.includes('cmake 3.20')) {
        throw new Error(`expected build to name the sources and the tools, got (${first.status}):\n${first.stderr}`);
      }
      install(alone, [tgz('fast-argon2'), tgz('fast-argon2-source')]);
      const second = run(bin, ['build'], alone, { check: false });
      const said = second.stdout + second.stderr;
      const named = ['cmake 3.20', 'g++', 'make', 'sudo apt-get install -y cmake g++ gcc make'].every((w) => said.includes(w));
      if (second.status === 0 || !named || said.includes('@fast-argon2/source')) {
        throw new Error(`expected build to name the tools alone, got (${second.status}):\n${said}`);
      }
      console.log(said.split('\n').filter((l) => l.startsWith('fast-argon2:') || l.startsWith('  - ') || l.startsWith('Install')).map((l) => `     ${l}`).join('\n'));
    });
  }

  if (fromSource) {
    const built = freshProject('from-source');
    step('fast-argon2 and @fast-argon2/source: fast-argon2 build builds from the package\'s sources and it loads', () => {
      install(built, [tgz('fast-argon2'), tgz('fast-argon2-source')], process.env);
      run(path.join(built, 'node_modules', '.bin', 'fast-argon2'), ['build'], built, { env: process.env });
      const { loaded, warned } = useIn(built);
      const want = 'node_modules/@fast-argon2/source/build/fast_argon2.node';
      if (loaded !== want || warned !== '') throw new Error(`loaded ${loaded}, expected ${want}; warned: ${warned}`);
      const needed = run('readelf', ['-d', path.join(built, loaded)], built, { env: process.env }).stdout;
      if (/mimalloc/.test(needed)) throw new Error(`the source build needs a libmimalloc:\n${needed}`);
      const headers = fs.existsSync(path.join(built, 'node_modules', 'node-api-headers')) ? 'hoisted beside it' : 'nested';
      console.log(`     loaded ${loaded}; node-api-headers ${headers}; no libmimalloc needed`);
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
