#!/usr/bin/env node
'use strict';
// Installs the tarballs of `npm run pack:all` into a fresh project the way a
// user installs fast-argon2 from the registry: `npm install fast-argon2`,
// with each of its optional platform packages (and the sources package)
// taken from dist/ instead of the registry (npm's overrides), so npm itself
// picks the one whose os, cpu and libc fit this machine and skips the rest.
// Prints the folder of the add-on it installed (for FAST_ARGON2_BUILD_DIR).
//   node scripts/ci/install-packed.js DIST APP
const { spawnSync } = require('node:child_process');
const fs = require('node:fs');
const path = require('node:path');
const zlib = require('node:zlib');

const [distArg, appArg] = process.argv.slice(2);
if (!distArg || !appArg) {
  console.error('usage: node scripts/ci/install-packed.js DIST APP');
  process.exit(2);
}
const dist = path.resolve(distArg);
const app = path.resolve(appArg);

// The manifest inside each tarball names it (file names are npm pack's).
// Read with zlib rather than tar: Git's tar on Windows takes C:\ for a host.
function manifestOf(tarball) {
  const data = zlib.gunzipSync(fs.readFileSync(tarball));
  for (let at = 0; at + 512 <= data.length; ) {
    const name = data.toString('utf8', at, at + 100).replace(/\0.*$/s, '');
    const size = parseInt(data.toString('utf8', at + 124, at + 136).replace(/\0.*$/s, '').trim() || '0', 8);
    if (name === '') break;
    if (name === 'package/package.json') return JSON.parse(data.toString('utf8', at + 512, at + 512 + size));
    at += 512 + Math.ceil(size / 512) * 512;
  }
  throw new Error(`install-packed: no package/package.json in ${tarball}`);
}
// npm takes file: specs with forward slashes on Windows too.
const fileSpec = (file) => `file:${file.split(path.sep).join('/')}`;

const packages = fs
  .readdirSync(dist)
  .filter((name) => name.endsWith('.tgz'))
  .map((name) => ({ file: path.join(dist, name), manifest: manifestOf(path.join(dist, name)) }));
const main = packages.find((p) => p.manifest.name === 'fast-argon2');
if (!main) {
  console.error(`install-packed: no fast-argon2 tarball in ${dist}`);
  process.exit(1);
}
const others = packages.filter((p) => p !== main);

fs.mkdirSync(app, { recursive: true });
fs.writeFileSync(
  path.join(app, 'package.json'),
  `${JSON.stringify(
    {
      name: 'installs-fast-argon2',
      version: '1.0.0',
      private: true,
      dependencies: { 'fast-argon2': fileSpec(main.file) },
      overrides: Object.fromEntries(others.map((p) => [p.manifest.name, fileSpec(p.file)])),
    },
    null,
    2
  )}\n`
);
const npm = process.platform === 'win32' ? 'npm.cmd' : 'npm';
const installed = spawnSync(npm, ['install', '--no-audit', '--no-fund'], {
  cwd: app,
  stdio: ['ignore', 'inherit', 'inherit'],
  shell: process.platform === 'win32',
});
if (installed.status !== 0) process.exit(installed.status ?? 1);

// The one platform package npm chose, and only one.
const scope = path.join(app, 'node_modules', '@fast-argon2');
const chosen = (fs.existsSync(scope) ? fs.readdirSync(scope) : []).filter((name) =>
  fs.existsSync(path.join(scope, name, 'fast_argon2.node'))
);
if (chosen.length !== 1) {
  console.error(`install-packed: npm installed ${chosen.length} platform packages here: ${chosen.join(' ') || 'none'}`);
  process.exit(1);
}
// And require('fast-argon2') loads that add-on, not the WebAssembly fallback.
const probe = spawnSync(
  process.execPath,
  ['-e', "require('fast-argon2'); process.stdout.write(Object.keys(require.cache).find((f) => f.endsWith('.node')) || '')"],
  { cwd: app, encoding: 'utf8' }
);
const loaded = probe.stdout.trim();
if (probe.status !== 0 || !loaded.startsWith(fs.realpathSync(path.join(scope, chosen[0])))) {
  console.error(`install-packed: require('fast-argon2') loaded ${loaded || 'no add-on'}${probe.stderr ? `:\n${probe.stderr}` : ''}`);
  process.exit(1);
}
console.error(`install-packed: fast-argon2 ${main.manifest.version} with @fast-argon2/${chosen[0]} in ${app}`);
process.stdout.write(`${path.join(scope, chosen[0])}\n`);
