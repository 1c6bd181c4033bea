'use strict';
// Which native add-on file this process loads: the prebuilt one shipped for
// its platform, architecture and C library when it loads here, else the one
// built from source by the install script. Shared by the loader (index.js)
// and the install script, which builds only when no prebuilt add-on loads.
const fs = require('node:fs');
const path = require('node:path');

const root = path.join(__dirname, '..');
const ADDON_FILE = 'fast_argon2.node';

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

// The prebuilds/ folder for a target, or null when none may serve it:
// "<platform>-<arch>" (glibc on Linux), "-musl" added for musl Linux.
function prebuiltFolder({ platform, arch, libc }) {
  if (libc === 'unknown') return null;
  return `${platform}-${arch}${libc === 'musl' ? '-musl' : ''}`;
}

function thisTarget() {
  return { platform: process.platform, arch: process.arch, libc: linuxLibc() };
}

function prebuiltPath(target = thisTarget()) {
  const folder = prebuiltFolder(target);
  return folder && path.join(root, 'prebuilds', folder, ADDON_FILE);
}

function sourceBuildPath() {
  return path.join(root, 'build', ADDON_FILE);
}

// The prebuilt add-on's exports, or { failed } saying why there are none.
function tryPrebuilt() {
  const target = thisTarget();
  const file = prebuiltPath(target);
  if (!file) return { failed: 'no prebuilt add-on fits a Linux whose C library is unknown' };
  if (!fs.existsSync(file)) {
    let shipped = [];
    try {
      shipped = fs.readdirSync(path.join(root, 'prebuilds')).filter((f) => fs.existsSync(path.join(root, 'prebuilds', f, ADDON_FILE)));
    } catch {
      // no prebuilds/ at all (a checkout)
    }
    return { failed: `no prebuilt add-on for ${prebuiltFolder(target)}; the package ships ${shipped.join(', ') || 'none'}` };
  }
  try {
    return { exports: require(file), file };
  } catch (err) {
    return { failed: `the prebuilt ${path.relative(root, file)} does not load here: ${err.message}` };
  }
}

function hasWasmBuild() {
  return fs.existsSync(path.join(root, 'prebuilds', 'wasm32', 'fast_argon2.wasm'));
}

// The WebAssembly build serves where no native add-on does: same answers,
// one thread per call and calls one at a time, slower. Said once per thread.
function wasmFallback(why) {
  if (!hasWasmBuild()) return null;
  process.emitWarning(
    `fast-argon2: using the WebAssembly build, since no native add-on loads here (${why}) and none was built ` +
      'from source. It gives the same results, but computes one call at a time on one thread, about three times slower; ' +
      '`npm rebuild fast-argon2` with cmake, g++ and make installed builds the native one.',
    { code: 'FAST_ARGON2_WASM_FALLBACK' }
  );
  return require('./wasm/index.js');
}

function load() {
  const prebuilt = tryPrebuilt();
  if (prebuilt.exports) return prebuilt.exports;
  const built = sourceBuildPath();
  if (fs.existsSync(built)) return require(built);
  const wasm = wasmFallback(prebuilt.failed);
  if (wasm) return wasm;
  throw new Error(
    `fast-argon2: the native add-on has not been built (${prebuilt.failed}). ` +
      `Run \`npm rebuild fast-argon2\` (or \`node ${path.join(root, 'scripts', 'build.js')}\`); ` +
      'building from source needs cmake, g++ and make (Debian and Ubuntu package names). ' +
      'If your package manager skipped install scripts, allow the one of fast-argon2.'
  );
}

module.exports = { load, tryPrebuilt, prebuiltFolder, linuxLibc, thisTarget, hasWasmBuild };
