#!/usr/bin/env node
'use strict';
// Before a release publishes the tarballs of `npm run pack:all`: refuses
// unless the tag, every packed manifest and every version the main package
// asks for agree, each platform package holds the SHA256SUMS of dist/ and an
// add-on whose hash is the one SHA256SUMS gives, and (in a workflow) every
// manifest names the repository the provenance statement will name. Prints
// the tarballs in the order they are to be published: the packages the main
// one depends on first, fast-argon2 last, so that no published version of
// it ever names a package the registry does not have yet.
//   node scripts/ci/release-check.js DIST TAG
const crypto = require('node:crypto');
const fs = require('node:fs');
const path = require('node:path');
const zlib = require('node:zlib');

const [distArg, tag] = process.argv.slice(2);
if (!distArg || !tag) {
  console.error('usage: node scripts/ci/release-check.js DIST TAG');
  process.exit(2);
}
const dist = path.resolve(distArg);
const MAIN = 'fast-argon2';
const SCOPE = '@fast-argon2/';

// Every file of a tarball, by its path inside the package.
function filesOf(tarball) {
  const data = zlib.gunzipSync(fs.readFileSync(tarball));
  const files = new Map();
  for (let at = 0; at + 512 <= data.length; ) {
    const field = (from, length) => data.toString('utf8', at + from, at + from + length).replace(/\0.*$/s, '');
    const name = field(0, 100);
    if (name === '') break;
    const prefix = field(345, 155);
    const size = parseInt(field(124, 12).trim() || '0', 8);
    const full = prefix ? `${prefix}/${name}` : name;
    if (field(156, 1) === '0' || field(156, 1) === '') files.set(full.replace(/^package\//, ''), data.subarray(at + 512, at + 512 + size));
    at += 512 + Math.ceil(size / 512) * 512;
  }
  return files;
}
const sha256 = (bytes) => crypto.createHash('sha256').update(bytes).digest('hex');

const problems = [];
const tarballs = fs.readdirSync(dist).filter((name) => name.endsWith('.tgz')).sort();
const packages = tarballs.map((name) => {
  const files = filesOf(path.join(dist, name));
  const manifest = JSON.parse(files.get('package.json').toString('utf8'));
  return { file: path.join(dist, name), name: manifest.name, manifest, files };
});
const main = packages.find((p) => p.name === MAIN);
if (!main) {
  console.error(`release-check: no ${MAIN} tarball in ${dist}`);
  process.exit(1);
}
const version = main.manifest.version;
if (tag !== `v${version}`) problems.push(`the tag is ${tag}, the packages are ${version}`);
for (const p of packages) {
  if (p.manifest.version !== version) problems.push(`${p.name} is ${p.manifest.version}, ${MAIN} ${version}`);
  if (p.name !== MAIN && !p.name.startsWith(SCOPE)) problems.push(`${path.basename(p.file)} holds ${p.name}, outside ${SCOPE}`);
}
const names = new Set(packages.map((p) => p.name));
if (names.size !== packages.length) problems.push('two tarballs hold the same package');
const wanted = {
  ...main.manifest.optionalDependencies,
  ...Object.fromEntries(Object.entries(main.manifest.peerDependencies || {}).filter(([n]) => n.startsWith(SCOPE))),
};
for (const [name, range] of Object.entries(wanted)) {
  if (range !== version) problems.push(`${MAIN} asks for ${name}@${range}, not exactly ${version}`);
  if (!names.has(name)) problems.push(`${MAIN} names ${name}, which dist/ does not hold`);
}
for (const p of packages) {
  if (p !== main && !(p.name in wanted)) problems.push(`${p.name} is packed but ${MAIN} does not name it`);
}

// Provenance ties each package to the repository the workflow runs in; npm
// refuses a statement whose repository differs from the manifest's.
if (process.env.GITHUB_REPOSITORY) {
  const expected = `github.com/${process.env.GITHUB_REPOSITORY}`.toLowerCase();
  for (const p of packages) {
    const repository = p.manifest.repository;
    const url = (typeof repository === 'string' ? repository : repository?.url) || '';
    if (!url.toLowerCase().replace(/^git\+/, '').replace(/\.git$/, '').endsWith(expected)) {
      problems.push(`${p.name}'s repository is "${url}", not https://${expected}`);
    }
  }
}

// SHA256SUMS: one line per shipped binary, each the file inside its package.
const sumsPath = path.join(dist, 'SHA256SUMS');
const sums = fs.existsSync(sumsPath) ? fs.readFileSync(sumsPath) : null;
if (!sums) problems.push('dist/ has no SHA256SUMS');
else {
  const lines = sums.toString('utf8').trim().split('\n');
  const listed = new Set();
  for (const line of lines) {
    const match = /^([0-9a-f]{64}) {2}([^/\s]+)\/(\S+)$/.exec(line);
    if (!match) {
      problems.push(`SHA256SUMS: not "<sha256>  <folder>/<file>": ${line}`);
      continue;
    }
    const [, hash, folder, file] = match;
    listed.add(folder);
    const owner = packages.find((p) => p.name === `${SCOPE}${folder}`);
    const bytes = owner ? owner.files.get(file) : main.files.get(`prebuilds/${folder}/${file}`);
    if (!bytes) problems.push(`SHA256SUMS lists ${folder}/${file}, which no package holds`);
    else if (sha256(bytes) !== hash) problems.push(`${folder}/${file} in its package is not the file SHA256SUMS gives`);
  }
  for (const p of packages.filter((q) => q.files.has('fast_argon2.node'))) {
    const folder = p.name.slice(SCOPE.length);
    if (!listed.has(folder)) problems.push(`SHA256SUMS has no line for ${folder}`);
    const own = p.files.get('SHA256SUMS');
    if (!own || !own.equals(sums)) problems.push(`${p.name}'s SHA256SUMS is not dist/SHA256SUMS`);
  }
}

if (problems.length > 0) {
  console.error(`release-check: not publishing ${tag}:\n  ${problems.join('\n  ')}`);
  process.exit(1);
}
// Dependencies first: platform packages, then the other scoped ones, then
// the main package.
const rank = (p) => (p === main ? 2 : p.files.has('fast_argon2.node') ? 0 : 1);
const order = [...packages].sort((a, b) => rank(a) - rank(b) || (a.name < b.name ? -1 : 1));
console.error(`release-check: ${tag}: ${packages.length} packages agree on ${version}`);
for (const p of order) process.stdout.write(`${p.file}\n`);
