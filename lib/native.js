'use strict';
// Which native add-on this process loads, in order: the platform package
// for its platform, architecture and C library (@fast-argon2/<folder>, an
// optional dependency the package manager installs where it fits) when it
// loads here; else a build from source (`fast-argon2 build`); else the
// WebAssembly build, with one warning. Nothing runs at install time: this is
// decided at require time, each time.
const fs = require('node:fs');
const path = require('node:path');
const { ADDON_FILE, BUILD_RECORD } = require('./build-requirements.js');

const root = path.join(__dirname, '..');
const manifest = JSON.parse(fs.readFileSync(path.join(root, 'package.json'), 'utf8'));
const SCOPE = '@fast-argon2';
const SOURCE_PACKAGE = `${SCOPE}/source`;

// 'glibc', 'musl' or 'unknown' on Linux, null elsewhere. A glibc binary is
// never offered to a musl process, nor to one whose C library is unknown.
function linuxLibc() {
  if (process.platform !== 'linux') return null;
  try {
    // The C library this process runs on, whatever the system's ldd is:
    // musl (libc and loader in one file) is mapped into every dynamically
    // linked musl process, as Alpine names it or as Debian's musl package
    // does.
    const maps = fs.readFileSync('/proc/self/maps', 'latin1');
    if (/\/(?:ld-musl-|libc\.musl-)|-linux-musl[^/\s]*\/libc\.so$/m.test(maps)) return 'musl';
  } catch {
    // no /proc: the files below
  }
  try {
    // The loader's front end names its C library: a file read, no process.
    const ldd = fs.readFileSync('/usr/bin/ldd', 'latin1');
    if (ldd.includes('musl')) return 'musl';
    if (ldd.includes('GNU C Library')) return 'glibc';
  } catch {
    // no ldd (a distroless image): ask the runtime
  }
  const header = process.report?.getReport?.()?.header;
  if (!header) return 'unknown';
  return header.glibcVersionRuntime ? 'glibc' : 'musl';
}

// The folder (and platform package) for a target, or null when none may
// serve it: "<platform>-<arch>" (glibc on Linux), "-musl" added for musl Linux.
function prebuiltFolder({ platform, arch, libc }) {
  if (libc === 'unknown') return null;
  return `${platform}-${arch}${libc === 'musl' ? '-musl' : ''}`;
}

function thisTarget() {
  return { platform: process.platform, arch: process.arch, libc: linuxLibc() };
}

function platformPackage(target = thisTarget()) {
  const folder = prebuiltFolder(target);
  return folder && `${SCOPE}/${folder}`;
}

// The folder of an installed package as this file resolves it (so a strict
// layout such as pnpm's or Yarn's PnP finds what the manifest declares), with
// its manifest; null when it is not installed.
function installed(name) {
  try {
    const file = require.resolve(`${name}/package.json`);
    return { dir: path.dirname(file), manifest: JSON.parse(fs.readFileSync(file, 'utf8')) };
  } catch {
    return null;
  }
}

// The platform package's exports, or { failed } saying why there are none.
function tryPrebuilt() {
  const target = thisTarget();
  const name = platformPackage(target);
  if (!name) return { failed: 'no platform package fits a Linux whose C library is unknown' };
  const published = Object.keys(manifest.optionalDependencies || {});
  if (published.length > 0 && !published.includes(name)) {
    const folders = published.map((p) => p.slice(SCOPE.length + 1));
    return { failed: `no platform package for ${prebuiltFolder(target)}; fast-argon2 has them for ${folders.join(', ')}` };
  }
  const pkg = installed(name);
  if (!pkg) return { failed: `the platform package ${name} is not installed (optional dependencies left out?)` };
  if (pkg.manifest.version !== manifest.version) {
    return { failed: `${name} is version ${pkg.manifest.version}, fast-argon2 ${manifest.version}: reinstall to match` };
  }
  const file = path.join(pkg.dir, ADDON_FILE);
  try {
    return { exports: require(file), file };
  } catch (err) {
    return { failed: `${name} does not load here: ${err.message}` };
  }
}

// Where sources are: this package itself in a checkout, and the sources
// package when it is installed at this version.
function sourceRoots() {
  const roots = [];
  if (fs.existsSync(path.join(root, 'CMakeLists.txt'))) roots.push(root);
  const source = installed(SOURCE_PACKAGE);
  if (source && source.manifest.version === manifest.version) roots.push(source.dir);
  return roots;
}

// The files a source build may be in, most wanted first: the folder
// FAST_ARGON2_BUILD_DIR names now, build/ of the sources, and where the last
// build recorded it put the add-on (FAST_ARGON2_BUILD_DIR when it built).
function sourceBuildCandidates() {
  const files = [];
  for (const dir of sourceRoots()) {
    if (process.env.FAST_ARGON2_BUILD_DIR) files.push(path.join(path.resolve(dir, process.env.FAST_ARGON2_BUILD_DIR), ADDON_FILE));
    files.push(path.join(dir, 'build', ADDON_FILE));
    try {
      const { addon } = JSON.parse(fs.readFileSync(path.join(dir, BUILD_RECORD), 'utf8'));
      if (typeof addon === 'string') files.push(addon);
    } catch {
      // no build recorded
    }
  }
  return [...new Set(files)];
}

function sourceBuildPath() {
  return sourceBuildCandidates().find((file) => fs.existsSync(file)) || null;
}

function hasWasmBuild() {
  return fs.existsSync(path.join(root, 'prebuilds', 'wasm32', 'fast_argon2.wasm'));
}

const BUILD_HINT = '`npx fast-argon2 build` (with cmake, g++ and make installed) builds the native one from source';

// The WebAssembly build serves where no native add-on does: same answers,
// one thread per call and calls one at a time, slower. Said once per thread.
function wasmFallback(why) {
  if (!hasWasmBuild()) return null;
  process.emitWarning(
    `fast-argon2: using the WebAssembly build, since no native add-on loads here (${why}) and none was built ` +
      `from source. It gives the same results, but computes one call at a time on one thread, about three times slower; ${BUILD_HINT}.`,
    { code: 'FAST_ARGON2_WASM_FALLBACK' }
  );
  return require('./wasm/index.js');
}

// The add-on file load() took, null for the WebAssembly build.
let loaded = null;
function loadedFile() {
  return loaded;
}

function load() {
  const prebuilt = tryPrebuilt();
  if (prebuilt.exports) {
    loaded = prebuilt.file;
    return prebuilt.exports;
  }
  const built = sourceBuildPath();
  if (built) {
    const exports = require(built);
    loaded = built;
    return exports;
  }
  const wasm = wasmFallback(prebuilt.failed);
  if (wasm) return wasm;
  throw new Error(
    `fast-argon2: the native add-on has not been built (${prebuilt.failed}). ` +
      `Run \`npx fast-argon2 build\`; building from source needs cmake, g++ and make ` +
      '(Debian and Ubuntu package names), and the build names whatever else is missing.'
  );
}

module.exports = {
  load,
  loadedFile,
  tryPrebuilt,
  prebuiltFolder,
  platformPackage,
  linuxLibc,
  thisTarget,
  hasWasmBuild,
  sourceRoots,
  sourceBuildPath,
  SOURCE_PACKAGE,
  SCOPE,
};
