#!/usr/bin/env node
'use strict';
// `npm run pack:all`: every publishable tarball into dist/, in the order they
// are published (platform packages and the sources first, fast-argon2 last,
// since it names them):
//   @fast-argon2/<folder>  one prebuilt add-on each (scripts/lib/targets.js),
//                          with os, cpu and on Linux libc, and SHA256SUMS
//   @fast-argon2/source    the sources, for `fast-argon2 build` (and the
//                          prebuild presets, to rebuild a shipped add-on)
//   fast-argon2            the JavaScript, the types, the command and the
//                          WebAssembly build; each platform package an
//                          optional dependency, the sources an optional peer,
//                          all at exactly its own version
// and dist/SHA256SUMS: "<sha256>  <folder>/<file>" for every shipped binary.
// No package has an install script. Refuses (and leaves no dist/) when an
// add-on is missing or a version disagrees: package.json, package-lock.json,
// the newest CHANGELOG.md entry, and every packed manifest, read back from
// its tarball.
// Usage: node scripts/pack-all.js [--check] [--out DIR] [--only folder,...]
//   --check  checks the add-ons and versions, packs nothing (prepublishOnly)
//   --out    another folder than dist/ (emptied first)
//   --only   just these platform packages, for a test install (never publish
//            that folder: the main package still names all of them)
const { spawnSync } = require('node:child_process');
const crypto = require('node:crypto');
const fs = require('node:fs');
const os = require('node:os');
const path = require('node:path');
const { prebuiltFolder, SCOPE, SOURCE_PACKAGE } = require('../lib/native.js');
const { TARGETS, WASM_FOLDER, WASM_FILES } = require('./lib/targets.js');

const root = path.join(__dirname, '..');
const args = process.argv.slice(2);
const option = (name) => {
  const at = args.indexOf(name);
  return at >= 0 ? args[at + 1] : undefined;
};
const checkOnly = args.includes('--check');
const out = path.resolve(option('--out') || path.join(root, 'dist'));
const only = option('--only')?.split(',').filter(Boolean);

function fail(message) {
  console.error(`pack:all: ${message}`);
  process.exit(1);
}
const readJson = (file) => JSON.parse(fs.readFileSync(file, 'utf8'));

const pkg = readJson(path.join(root, 'package.json'));
const version = pkg.version;
const folders = TARGETS.map(prebuiltFolder);
if (only) {
  const unknown = only.filter((f) => !folders.includes(f));
  if (unknown.length > 0) fail(`no platform package ${unknown.join(', ')}; known: ${folders.join(' ')}`);
}
const packed = only || folders;

// Versions that must agree before anything is packed.
const lock = readJson(path.join(root, 'package-lock.json'));
const disagree = [];
if (lock.version !== version || lock.packages?.['']?.version !== version) {
  disagree.push(`package-lock.json says ${lock.packages?.['']?.version ?? lock.version}`);
}
const changelog = fs.readFileSync(path.join(root, 'CHANGELOG.md'), 'utf8').match(/^## \[?(\d+\.\d+\.\d+[^\]\s]*)/m);
if (!changelog || changelog[1] !== version) disagree.push(`CHANGELOG.md's newest entry is ${changelog ? changelog[1] : 'missing'}`);
if (disagree.length > 0) fail(`package.json is ${version}, but ${disagree.join('; ')}`);

const addon = (folder) => path.join(root, 'prebuilds', folder, 'fast_argon2.node');
const missing = packed.filter((f) => !fs.existsSync(addon(f)));
if (WASM_FILES.some((f) => !fs.existsSync(path.join(root, 'prebuilds', WASM_FOLDER, f)))) missing.push(WASM_FOLDER);
if (missing.length > 0) fail(`no prebuilt add-on for ${missing.join(' ')}: run npm run prebuild first`);
if (checkOnly) {
  console.log(`pack:all: ${version}: every add-on is there and the versions agree`);
  process.exit(0);
}

const sha256 = (file) => crypto.createHash('sha256').update(fs.readFileSync(file)).digest('hex');
const sums = [
  ...packed.map((f) => `${sha256(addon(f))}  ${f}/fast_argon2.node`),
  ...WASM_FILES.map((f) => `${sha256(path.join(root, 'prebuilds', WASM_FOLDER, f))}  ${WASM_FOLDER}/${f}`),
]
  .sort((a, b) => (a.slice(66) < b.slice(66) ? -1 : 1))
  .join('\n') + '\n';

const common = { version, license: pkg.license, engines: pkg.engines };
const stage = fs.mkdtempSync(path.join(os.tmpdir(), 'fast-argon2-pack-all-'));
function stagePackage(dir, manifest, files) {
  const at = path.join(stage, dir);
  for (const [to, from] of Object.entries(files)) {
    fs.mkdirSync(path.dirname(path.join(at, to)), { recursive: true });
    if (typeof from === 'string') fs.cpSync(path.join(root, from), path.join(at, to), { recursive: true });
    else fs.writeFileSync(path.join(at, to), from.text);
  }
  fs.writeFileSync(path.join(at, 'package.json'), `${JSON.stringify(manifest, null, 2)}\n`);
  return at;
}
const text = (t) => ({ text: t });

const stages = [];
for (const target of TARGETS.filter((t) => packed.includes(prebuiltFolder(t)))) {
  const folder = prebuiltFolder(target);
  const name = `${SCOPE}/${folder}`;
  const where = `${target.platform} ${target.arch}${target.libc ? ` (${target.libc})` : ''}`;
  stages.push({
    name,
    dir: stagePackage(folder, {
      name,
      ...common,
      description: `The fast-argon2 native add-on for ${where}; installed by fast-argon2 as an optional dependency`,
      os: [target.platform],
      cpu: [target.arch],
      ...(target.libc ? { libc: [target.libc] } : {}),
      files: ['fast_argon2.node', 'SHA256SUMS', 'LICENSE', 'LICENSE-mimalloc'],
      // A file to load, never to read from an archive (Yarn PnP).
      preferUnplugged: true,
    }, {
      'fast_argon2.node': `prebuilds/${folder}/fast_argon2.node`,
      SHA256SUMS: text(sums),
      LICENSE: 'LICENSE',
      'LICENSE-mimalloc': 'third_party/mimalloc/LICENSE',
      'README.md': text(
        `# ${name}\n\nThe prebuilt native add-on of [fast-argon2](https://www.npmjs.com/package/fast-argon2) ${version} ` +
          `for ${where}. Install \`fast-argon2\`, not this: it lists this package as an optional dependency, ` +
          'which the package manager installs where it fits.\n\n`SHA256SUMS` holds the SHA-256 of every binary of this release.\n'
      ),
    }),
  });
}

stages.push({
  name: SOURCE_PACKAGE,
  dir: stagePackage('source', {
    name: SOURCE_PACKAGE,
    ...common,
    description: 'The sources of fast-argon2, for `npx fast-argon2 build` where no platform package fits',
    files: ['src/', 'third_party/', 'CMakeLists.txt', 'CMakePresets.json', 'cmake/', 'scripts/', 'lib/', 'LICENSE'],
    dependencies: { 'node-api-headers': pkg.dependencies['node-api-headers'] },
    // The build writes build/ and its record inside the package.
    preferUnplugged: true,
  }, {
    src: 'src',
    third_party: 'third_party',
    'CMakeLists.txt': 'CMakeLists.txt',
    // The release's own build of each add-on too (`npm run prebuild` there),
    // so that a shipped binary can be rebuilt from this package and compared
    // with SHA256SUMS.
    'CMakePresets.json': 'CMakePresets.json',
    cmake: 'cmake',
    'scripts/build.js': 'scripts/build.js',
    'scripts/node-api-headers.js': 'scripts/node-api-headers.js',
    'scripts/prebuild.js': 'scripts/prebuild.js',
    'scripts/build-wasm.js': 'scripts/build-wasm.js',
    'scripts/lib/targets.js': 'scripts/lib/targets.js',
    'scripts/lib/zig.js': 'scripts/lib/zig.js',
    'lib/build-requirements.js': 'lib/build-requirements.js',
    'lib/native.js': 'lib/native.js',
    LICENSE: 'LICENSE',
    'README.md': text(
      `# ${SOURCE_PACKAGE}\n\nThe sources of [fast-argon2](https://www.npmjs.com/package/fast-argon2) ${version}. ` +
        'Where no prebuilt add-on fits, install this beside fast-argon2 at the same version and run `npx fast-argon2 build` ' +
        '(cmake 3.20, a C++20 compiler and make); fast-argon2 loads the result.\n'
    ),
  }),
});

const main = {
  name: pkg.name,
  ...common,
  description: pkg.description,
  keywords: pkg.keywords,
  main: pkg.main,
  types: pkg.types,
  typesVersions: pkg.typesVersions,
  exports: pkg.exports,
  bin: pkg.bin,
  files: ['lib/', 'wasm/package.json', `prebuilds/${WASM_FOLDER}/`, 'README.md', 'docs/', 'SECURITY.md', 'CHANGELOG.md', 'LICENSE'],
  optionalDependencies: Object.fromEntries(folders.map((f) => [`${SCOPE}/${f}`, version])),
  peerDependencies: { ...pkg.peerDependencies, [SOURCE_PACKAGE]: version },
  peerDependenciesMeta: { ...pkg.peerDependenciesMeta, [SOURCE_PACKAGE]: { optional: true } },
};
stages.push({
  name: pkg.name,
  dir: stagePackage('main', main, {
    lib: 'lib',
    'wasm/package.json': 'wasm/package.json',
    ...Object.fromEntries(WASM_FILES.map((f) => [`prebuilds/${WASM_FOLDER}/${f}`, `prebuilds/${WASM_FOLDER}/${f}`])),
    'README.md': 'README.md',
    // The README's pages, so its links work in node_modules too.
    docs: 'docs',
    'SECURITY.md': 'SECURITY.md',
    'CHANGELOG.md': 'CHANGELOG.md',
    LICENSE: 'LICENSE',
  }),
});

fs.rmSync(out, { recursive: true, force: true });
fs.mkdirSync(out, { recursive: true });
const results = [];
try {
  for (const { name, dir } of stages) {
    const run = spawnSync('npm', ['pack', '--json', '--ignore-scripts', '--pack-destination', out, dir], { encoding: 'utf8' });
    if (run.status !== 0) throw new Error(`npm pack of ${name} failed:\n${run.stderr}`);
    const [info] = JSON.parse(run.stdout);
    results.push({ name, file: path.join(out, info.filename), size: info.size, unpacked: info.unpackedSize, entries: info.entryCount });
  }
  // What went out, read back: names, versions, the main package's references,
  // and no lifecycle script anywhere.
  const problems = [];
  for (const r of results) {
    const shown = spawnSync('tar', ['-xzOf', r.file, 'package/package.json'], { encoding: 'utf8' });
    const m = JSON.parse(shown.stdout);
    if (m.name !== r.name) problems.push(`${path.basename(r.file)} holds ${m.name}`);
    if (m.version !== version) problems.push(`${m.name} is ${m.version}`);
    if (m.scripts && Object.keys(m.scripts).length > 0) problems.push(`${m.name} has scripts (${Object.keys(m.scripts).join(', ')})`);
    if (m.name === pkg.name) {
      for (const [dep, range] of Object.entries({ ...m.optionalDependencies, [SOURCE_PACKAGE]: m.peerDependencies[SOURCE_PACKAGE] })) {
        if (range !== version) problems.push(`fast-argon2 asks for ${dep}@${range}`);
      }
      const named = Object.keys(m.optionalDependencies).sort();
      const platforms = folders.map((f) => `${SCOPE}/${f}`).sort();
      if (named.join() !== platforms.join()) problems.push(`fast-argon2 names ${named.join(' ')}`);
    }
  }
  if (problems.length > 0) throw new Error(`the packed versions disagree with ${version}: ${problems.join('; ')}`);
} catch (err) {
  fs.rmSync(out, { recursive: true, force: true });
  fs.rmSync(stage, { recursive: true, force: true });
  fail(err.message);
}
fs.writeFileSync(path.join(out, 'SHA256SUMS'), sums);
fs.rmSync(stage, { recursive: true, force: true });
const shown = (file) => (path.relative(root, file).startsWith('..') ? file : path.relative(root, file));
for (const r of results) {
  console.log(
    `pack:all: ${shown(r.file).padEnd(44)} ${(r.size / 1024).toFixed(0).padStart(5)} KiB packed, ` +
      `${(r.unpacked / 1024).toFixed(0).padStart(5)} KiB unpacked, ${r.entries} files`
  );
}
console.log(`pack:all: ${results.length} packages of ${version} and SHA256SUMS in ${shown(out)}`);
