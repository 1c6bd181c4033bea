#!/usr/bin/env node
'use strict';
// `npm run prebuild`: builds the self-contained add-ons the package ships,
// one per target, into prebuilds/<folder>/fast_argon2.node (the folder the
// loader looks for, lib/native.js). Each glibc one is linked to need only
// libc, libgcc_s and the loader of glibc 2.25 or later, each musl one
// only musl's libc, the Windows one only system DLLs, the macOS ones only
// libSystem (FAST_ARGON2_PORTABLE).
// Each target builds with the CMake preset prebuild-<folder> (CMakePresets.json:
// the options and, for another architecture, the toolchain file) into
// build/prebuild-<folder>/. The rows: the targets table (CMakePresets.json's
// vendor field, read by scripts/lib/targets.js), which also makes the presets.
// Usage: node scripts/prebuild.js [folder ...]
// `--check` builds nothing and fails unless every target's file is there
// (`npm run pack:all` and `npm publish` run it, so no release goes out
// without its prebuilt add-ons).
const { spawnSync } = require('node:child_process');
const fs = require('node:fs');
const os = require('node:os');
const path = require('node:path');
const { prebuiltFolder } = require('../lib/native.js');
const { TARGETS, WASM_FOLDER, WASM_FILES } = require('./lib/targets.js');

const root = path.join(__dirname, '..');

function run(command, args) {
  const result = spawnSync(command, args, { cwd: root, stdio: 'inherit' });
  if (result.status !== 0) process.exit(result.status ?? 1);
}
function hasCommand(name) {
  return spawnSync('sh', ['-c', `command -v ${name}`], { stdio: 'ignore' }).status === 0;
}

// Prebuilds use the npm package's Node-API headers, which do not depend on
// the Node.js version that happens to run the build.
const nodeApiHeaders = path.dirname(require.resolve('node-api-headers/package.json', { paths: [root] }));
const headers = path.join(nodeApiHeaders, 'include');
// The Windows add-on's import library is made from node.exe's exports, as
// the same package lists them.
const nodeApiDef = path.join(nodeApiHeaders, 'def', 'node_api.def');

if (process.argv.includes('--check')) {
  const missing = TARGETS.map(prebuiltFolder).filter((f) => !fs.existsSync(path.join(root, 'prebuilds', f, 'fast_argon2.node')));
  if (WASM_FILES.some((f) => !fs.existsSync(path.join(root, 'prebuilds', WASM_FOLDER, f)))) missing.push(WASM_FOLDER);
  if (missing.length > 0) {
    console.error(`prebuild: no prebuilt add-on for ${missing.join(' ')}: run npm run prebuild first`);
    process.exit(1);
  }
  process.exit(0);
}

const wanted = process.argv.slice(2);
const targets = TARGETS.filter((t) => wanted.length === 0 || wanted.includes(prebuiltFolder(t)));
const withWasm = wanted.length === 0 || wanted.includes(WASM_FOLDER);
if (targets.length === 0 && !withWasm) {
  console.error(`prebuild: no target named ${wanted.join(' ')}; known: ${[...TARGETS.map(prebuiltFolder), WASM_FOLDER].join(' ')}`);
  process.exit(1);
}

const jobs = process.env.CMAKE_BUILD_PARALLELISM || String(Math.min(6, os.availableParallelism ? os.availableParallelism() : os.cpus().length));
for (const target of targets) {
  const folder = prebuiltFolder(target);
  const native = target.platform === process.platform && target.arch === process.arch && !target.zig;
  if (!native && !target.cross && !target.zig) {
    console.error(`prebuild: ${folder} builds only on ${target.platform}-${target.arch} (no cross toolchain)`);
    process.exit(1);
  }
  if (target.cross && !native && !hasCommand(target.cross.compiler)) {
    console.error(`prebuild: ${folder} needs ${target.cross.compiler}: apt-get install -y ${target.cross.deb}`);
    process.exit(1);
  }
  const preset = `prebuild-${folder}`;
  const buildDir = path.join(root, 'build', preset);
  const started = Date.now();
  run('cmake', [
    '--preset', preset,
    // On its own platform a cross row builds with the machine's compiler.
    ...(native && target.cross ? ['-DCMAKE_TOOLCHAIN_FILE='] : []),
    `-DNODE_API_INCLUDE_DIR=${headers}`,
    ...(target.platform === 'win32' ? [`-DFAST_ARGON2_NODE_API_DEF=${nodeApiDef}`] : []),
    `-DFAST_ARGON2_WERROR=${process.env.FAST_ARGON2_WERROR === '1' ? 'ON' : 'OFF'}`,
  ]);
  run('cmake', ['--build', '--preset', preset, '--parallel', jobs]);
  const dest = path.join(root, 'prebuilds', folder);
  fs.mkdirSync(dest, { recursive: true });
  fs.copyFileSync(path.join(buildDir, 'fast_argon2.node'), path.join(dest, 'fast_argon2.node'));
  const size = fs.statSync(path.join(dest, 'fast_argon2.node')).size;
  console.log(`prebuild: prebuilds/${folder}/fast_argon2.node (${(size / 1024).toFixed(0)} KiB) in ${((Date.now() - started) / 1000).toFixed(0)} s`);
}

if (withWasm) run(process.execPath, [path.join(__dirname, 'build-wasm.js'), '--out', path.join(root, 'prebuilds', WASM_FOLDER)]);
