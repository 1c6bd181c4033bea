#!/usr/bin/env node
'use strict';
// Builds the WebAssembly modules of the core into prebuilds/wasm32/: one
// with the simd128 block kernel and one without, for hosts whose engine has
// no SIMD (lib/wasm/ picks one with WebAssembly.validate). Debian's clang
// 14 for wasm32-wasi against wasi-libc: a module with no JavaScript glue, so
// one small loader serves browsers, Node.js, Deno and Bun.
// Usage: node scripts/build-wasm.js [--out <folder>] [--if-stale]
// --if-stale builds only when a source is newer than a module, and without
// the toolchain says so and exits 0 (npm test: the wasm tests then skip).
// It then writes prebuilds/wasm32/inline.mjs (no toolchain needed): both
// modules as Base64 and the browser Worker's text, what lib/wasm/browser.mjs
// imports so that bundlers carry everything without configuration.
const { spawn, spawnSync } = require('node:child_process');
const fs = require('node:fs');
const os = require('node:os');
const path = require('node:path');

const root = path.join(__dirname, '..');
const outIndex = process.argv.indexOf('--out');
const outDir = outIndex > 0 ? path.resolve(process.argv[outIndex + 1]) : path.join(root, 'prebuilds', 'wasm32');
const buildDir = path.join(root, 'build', 'wasm');

const CLANG = process.env.FAST_ARGON2_WASM_CLANG || 'clang++-14';
const DEBS = 'clang-14 lld-14 wasi-libc libc++-14-dev-wasm32 libc++abi-14-dev-wasm32 libclang-rt-14-dev-wasm32';

// What a module holds: the core, the platform's shared files but the
// mimalloc heap, the wasm platform folder, and the module's exports.
function sources() {
  const list = (dir, keep = () => true) =>
    fs.readdirSync(path.join(root, dir)).filter((f) => f.endsWith('.cc') && keep(f)).map((f) => path.join(dir, f));
  // core/ in all its rooms (engine/, memory/, encoding/), as CMakeLists.txt globs it.
  const listAll = (dir) =>
    fs.readdirSync(path.join(root, dir), { withFileTypes: true }).sort((a, b) => (a.name < b.name ? -1 : 1))
      .flatMap((e) => (e.isDirectory() ? listAll(path.join(dir, e.name)) : e.name.endsWith('.cc') ? [path.join(dir, e.name)] : []));
  return [
    ...listAll('src/core'),
    ...list('src/platform', (f) => f !== 'heap.cc'),
    ...list('src/platform/wasm'),
    ...list('src/surface/wasm'),
  ];
}

const COMMON = [
  '--target=wasm32-wasi',
  '--sysroot=/usr',
  '-std=c++20',
  '-O2',
  '-fno-exceptions',
  '-fvisibility=hidden',
  '-Wall', '-Wextra', '-Wpedantic', '-Wshadow', '-Wnon-virtual-dtor',
  ...(process.env.FAST_ARGON2_WERROR === '1' ? ['-Werror'] : []),
  `-I${path.join(root, 'src')}`,
];

const MODULES = [
  { file: 'fast_argon2.wasm', simd: true },
  { file: 'fast_argon2_nosimd.wasm', simd: false },
];

const ifStale = process.argv.includes('--if-stale');

function check() {
  const probe = spawnSync(CLANG, ['--version'], { stdio: 'ignore' });
  if (probe.status !== 0 || !fs.existsSync('/usr/lib/wasm32-wasi/libc.a') || !fs.existsSync('/usr/lib/wasm32-wasi/libc++.a')) {
    console.error(`build-wasm: needs ${CLANG} with wasi-libc and libc++ for wasm32: apt-get install -y ${DEBS}`);
    process.exit(ifStale ? 0 : 1);
  }
}

// Every header and source the modules are made of, and this script.
function newestInput() {
  const walk = (dir) =>
    fs.readdirSync(dir, { withFileTypes: true }).flatMap((e) => (e.isDirectory() ? walk(path.join(dir, e.name)) : [path.join(dir, e.name)]));
  return Math.max(fs.statSync(__filename).mtimeMs, ...walk(path.join(root, 'src')).map((f) => fs.statSync(f).mtimeMs));
}

function upToDate() {
  const newest = newestInput();
  return MODULES.every((m) => {
    const file = path.join(outDir, m.file);
    return fs.existsSync(file) && fs.statSync(file).mtimeMs >= newest;
  });
}

function run(args) {
  return new Promise((resolve, reject) => {
    const child = spawn(CLANG, args, { cwd: root, stdio: 'inherit' });
    child.on('exit', (code) => (code === 0 ? resolve() : reject(new Error(`${CLANG} ${args.join(' ')} exited with ${code}`))));
  });
}

// Runs the jobs with at most `width` at a time.
async function inParallel(jobs, width) {
  let next = 0;
  const lane = async () => {
    while (next < jobs.length) await jobs[next++]();
  };
  await Promise.all(Array.from({ length: width }, lane));
}

// The files whose object differs between the modules: the kernel, and the
// choice that refers to it. Everything else is compiled once for both.
const PER_MODULE = (file) => /(^|\/)(block_kernel|block_simd128)\.cc$/.test(file);

function objectOf(dir, file) {
  return path.join(dir, file.replace(/[/\\]/g, '_').replace(/\.cc$/, '.o'));
}

// The SIMD module defines FAST_ARGON2_WASM_SIMD128 for the files it
// compiles itself, and only the kernel's file gets -msimd128, as the native
// kernels get their flags: nothing else may use the wide instructions.
function flagsOf(module, file) {
  if (!module || !module.simd) return [];
  return ['-DFAST_ARGON2_WASM_SIMD128', ...(file.endsWith('_simd128.cc') ? ['-msimd128'] : [])];
}

async function link(module, objects) {
  fs.mkdirSync(outDir, { recursive: true });
  const target = path.join(outDir, module.file);
  await run([
    ...COMMON,
    '-mexec-model=reactor',
    ...objects,
    '-o', target,
    '-Wl,--strip-all',
    '-Wl,--gc-sections',
    // wasm32's whole address space; a host may grant less, and a refused
    // memory.grow is a refused allocation.
    '-Wl,--max-memory=4294967296',
    '-Wl,-z,stack-size=262144',
  ]);
  return target;
}

const INLINE = 'inline.mjs';
const INLINE_SOURCES = ['lib/wasm/engine.js', 'lib/wasm/browser-worker.js'].map((f) => path.join(root, f));

function writeInline() {
  const target = path.join(outDir, INLINE);
  const inputs = [__filename, ...INLINE_SOURCES, ...MODULES.map((m) => path.join(outDir, m.file))];
  if (!inputs.every((f) => fs.existsSync(f))) return;
  if (fs.existsSync(target) && inputs.every((f) => fs.statSync(f).mtimeMs <= fs.statSync(target).mtimeMs)) return;
  const modules = MODULES.map((m) => `  '${m.file}': '${fs.readFileSync(path.join(outDir, m.file)).toString('base64')}',`);
  const worker = INLINE_SOURCES.map((f) => fs.readFileSync(f, 'utf8')).join('\n');
  fs.writeFileSync(
    target,
    [
      '// Written by scripts/build-wasm.js: the WebAssembly modules (Base64) and the',
      '// browser Worker\'s text (lib/wasm/engine.js, then lib/wasm/browser-worker.js).',
      'export const modules = {',
      ...modules,
      '};',
      `export const workerSource = ${JSON.stringify(worker)};`,
      '',
    ].join('\n')
  );
  console.log(`build-wasm: ${path.relative(root, target)} (${(fs.statSync(target).size / 1024).toFixed(0)} KiB)`);
}

async function main() {
  if (ifStale && upToDate()) return writeInline();
  check();
  const started = Date.now();
  const width = Math.min(4, os.availableParallelism ? os.availableParallelism() : os.cpus().length);
  const files = sources();
  const shared = files.filter((f) => !PER_MODULE(f));
  const compiles = shared.map((file) => ({ file, module: null, dir: path.join(buildDir, 'shared') }));
  for (const module of MODULES) {
    for (const file of files.filter(PER_MODULE)) compiles.push({ file, module, dir: path.join(buildDir, module.file) });
  }
  for (const { dir } of compiles) fs.mkdirSync(dir, { recursive: true });
  await inParallel(
    compiles.map(({ file, module, dir }) => () => run([...COMMON, ...flagsOf(module, file), '-c', file, '-o', objectOf(dir, file)])),
    width
  );
  for (const module of MODULES) {
    const own = files.filter(PER_MODULE).map((f) => objectOf(path.join(buildDir, module.file), f));
    const target = await link(module, [...shared.map((f) => objectOf(path.join(buildDir, 'shared'), f)), ...own]);
    const size = fs.statSync(target).size;
    console.log(`build-wasm: ${path.relative(root, target)} (${(size / 1024).toFixed(0)} KiB)`);
  }
  writeInline();
  console.log(`build-wasm: done in ${((Date.now() - started) / 1000).toFixed(1)} s`);
}

main().catch((error) => {
  console.error(`build-wasm: ${error.message}`);
  process.exit(1);
});
