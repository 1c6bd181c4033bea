#!/usr/bin/env node
'use strict';
// `npm run verify-binaries`: builds the prebuilt add-ons again from these
// sources, as the release built them (scripts/prebuild.js, a fresh copy of
// the sources, no compiler cache), and compares every file with the hashes
// of a release's SHA256SUMS. The builds are reproducible: the same sources
// and the same compilers give the same bytes in any folder at any time
// (scripts/ci/reproducible-check.sh), so a difference means other sources,
// other compilers, or a binary that was not built from these sources.
// The compilers must be those the release was built with: Debian 12's
// packages (scripts/ci/install-build-tools.sh; the release's
// build-environment.txt lists their versions) and Zig 0.11.0 from npm.
//   node scripts/verify-binaries.js [--sums FILE] [--all | folder ...]
// The sums: --sums FILE, else the SHA256SUMS of the platform package
// installed beside these sources or in the current project
// (node_modules/@fast-argon2/<folder>/SHA256SUMS, whose add-on is checked
// against it first; its version must be these sources'), else
// dist/SHA256SUMS of `npm run pack:all`. The folders: those named, every one the sums list
// (--all), or this machine's.
const { spawnSync } = require('node:child_process');
const crypto = require('node:crypto');
const fs = require('node:fs');
const os = require('node:os');
const path = require('node:path');
const { prebuiltFolder, thisTarget } = require('../lib/native.js');

const root = path.join(__dirname, '..');
const args = process.argv.slice(2);
const fail = (message) => {
  console.error(`verify-binaries: ${message}`);
  process.exit(1);
};
const valueOf = (name) => {
  const at = args.indexOf(name);
  if (at < 0) return undefined;
  const value = args[at + 1] ?? fail(`${name} needs a value`);
  args.splice(at, 2);
  return value;
};
const sumsOption = valueOf('--sums');
const all = args.includes('--all');
const named = args.filter((a) => a !== '--all');
const version = JSON.parse(fs.readFileSync(path.join(root, 'package.json'), 'utf8')).version;
const here = prebuiltFolder(thisTarget());

// Where the sums come from, and the version they are of when a package says.
function findSums() {
  if (sumsOption) return { file: path.resolve(sumsOption) };
  const folders = [...new Set([...named, here].filter(Boolean))];
  for (const base of [root, process.cwd()]) {
    for (const folder of folders) {
      let manifest;
      try {
        manifest = require.resolve(`@fast-argon2/${folder}/package.json`, { paths: [base] });
      } catch {
        continue;
      }
      const file = path.join(path.dirname(manifest), 'SHA256SUMS');
      const installed = { name: `${folder}/fast_argon2.node`, file: path.join(path.dirname(manifest), 'fast_argon2.node') };
      if (fs.existsSync(file)) return { file, of: JSON.parse(fs.readFileSync(manifest, 'utf8')).version, installed };
    }
  }
  const packed = path.join(root, 'dist', 'SHA256SUMS');
  if (fs.existsSync(packed)) return { file: packed };
  return fail('no SHA256SUMS: give --sums FILE (a release attaches one), install the platform package, or run npm run pack:all');
}
const sums = findSums();
if (sums.of && sums.of !== version) fail(`${sums.file} is of ${sums.of}; these sources are ${version}`);
const expected = new Map(); // "folder/file" -> sha256
for (const line of fs.readFileSync(sums.file, 'utf8').split('\n').filter(Boolean)) {
  const match = /^([0-9a-f]{64}) {2}([^/\s]+\/\S+)$/.exec(line);
  if (!match) fail(`${sums.file}: not "<sha256>  <folder>/<file>": ${line}`);
  expected.set(match[2], match[1]);
}
const listed = [...new Set([...expected.keys()].map((k) => k.split('/')[0]))];
const folders = named.length > 0 ? named : all ? listed : [here];
const unlisted = folders.filter((f) => !listed.includes(f));
if (unlisted.length > 0) fail(`${sums.file} lists no ${unlisted.join(', ')} (it lists ${listed.join(' ')})`);

const sha256Of = (file) => crypto.createHash('sha256').update(fs.readFileSync(file)).digest('hex');
// The add-on the platform package installed is the one its SHA256SUMS names.
if (sums.installed && fs.existsSync(sums.installed.file)) {
  const same = sha256Of(sums.installed.file) === expected.get(sums.installed.name);
  console.log(`verify-binaries: installed ${sums.installed.name} ${same ? 'is' : 'is NOT'} the file SHA256SUMS names`);
  if (!same) fail(`${sums.installed.file} differs from its own package's SHA256SUMS`);
}

// A fresh copy, so nothing built before (a build/ folder, a compiler cache
// keyed on other paths) can stand in for this build, and nothing installed
// is written to.
const work = fs.mkdtempSync(path.join(os.tmpdir(), 'fast-argon2-verify-'));
const copy = path.join(work, 'fast-argon2');
for (const entry of ['package.json', 'CMakeLists.txt', 'CMakePresets.json', 'src', 'third_party', 'cmake', 'lib', 'scripts']) {
  if (fs.existsSync(path.join(root, entry))) fs.cpSync(path.join(root, entry), path.join(copy, entry), { recursive: true });
}
const headers = path.dirname(require.resolve('node-api-headers/package.json', { paths: [root] }));
fs.mkdirSync(path.join(copy, 'node_modules'));
fs.symlinkSync(headers, path.join(copy, 'node_modules', 'node-api-headers'), 'junction');

const env = { ...process.env, CCACHE_DISABLE: '1', ZIG_LOCAL_CACHE_DIR: path.join(work, 'zig-cache') };
delete env.CMAKE_C_COMPILER_LAUNCHER;
delete env.CMAKE_CXX_COMPILER_LAUNCHER;
console.log(`verify-binaries: building ${folders.join(' ')} of ${version} in ${copy}`);
const started = Date.now();
const built = spawnSync(process.execPath, [path.join(copy, 'scripts', 'prebuild.js'), ...folders], {
  cwd: copy,
  env,
  stdio: ['ignore', 'ignore', 'inherit'],
});
if (built.status !== 0) fail(`the build failed (${built.status}); ${work} is kept`);

let differ = 0;
for (const [name, hash] of [...expected].filter(([k]) => folders.includes(k.split('/')[0]))) {
  const file = path.join(copy, 'prebuilds', name);
  const got = fs.existsSync(file) ? sha256Of(file) : 'missing';
  const same = got === hash;
  if (!same) differ += 1;
  console.log(`verify-binaries: ${name.padEnd(34)} ${same ? 'same' : `DIFFERS: built ${got}, ${path.basename(sums.file)} has ${hash}`}`);
}
if (differ > 0) {
  console.error(
    `verify-binaries: ${differ} of the files differ from ${sums.file} (${work} is kept). The bytes are the same only ` +
      "with the release's compilers: Debian 12's packages at the versions of its build-environment.txt, and Zig 0.11.0."
  );
  process.exit(1);
}
fs.rmSync(work, { recursive: true, force: true });
console.log(`verify-binaries: ${folders.join(' ')} built from these sources match ${sums.file} (${((Date.now() - started) / 1000).toFixed(0)} s)`);
