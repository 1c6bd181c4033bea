#!/usr/bin/env node
'use strict';
// Builds the add-on with CMake into build/. `--tests` also builds the C++
// tests and micro-benchmarks. Names the Debian packages that are missing
// instead of failing deep inside CMake.
const { spawnSync } = require('node:child_process');
const fs = require('node:fs');
const os = require('node:os');
const path = require('node:path');

const root = path.join(__dirname, '..');
const withTests = process.argv.includes('--tests');
const buildDir = path.join(root, process.env.ARGON2_NATIVE_BUILD_DIR || 'build');

function hasCommand(name) {
  return spawnSync('sh', ['-c', `command -v ${name}`], { stdio: 'ignore' }).status === 0;
}
function hasFile(...candidates) {
  return candidates.some((file) => fs.existsSync(file));
}

const requirements = [
  { pkg: 'cmake', ok: () => hasCommand('cmake') },
  { pkg: 'g++', ok: () => hasCommand('g++') || hasCommand('c++') },
  { pkg: 'make', ok: () => hasCommand('make') },
  { pkg: 'libmimalloc-dev', ok: () => hasFile('/usr/include/mimalloc.h', '/usr/local/include/mimalloc.h') },
];
if (withTests) {
  requirements.push(
    { pkg: 'googletest', ok: () => hasFile('/usr/src/googletest/CMakeLists.txt', '/usr/lib/x86_64-linux-gnu/libgtest.a') },
    { pkg: 'libgtest-dev', ok: () => hasFile('/usr/include/gtest/gtest.h') },
    { pkg: 'nlohmann-json3-dev', ok: () => hasFile('/usr/include/nlohmann/json.hpp') },
    { pkg: 'libbenchmark-dev', ok: () => hasFile('/usr/include/benchmark/benchmark.h') },
  );
}

const missing = requirements.filter((r) => !r.ok()).map((r) => r.pkg);
if (missing.length > 0) {
  console.error(
    `argon2-native: cannot build, missing Debian packages: ${missing.join(' ')}\n` +
      `Install them with:  sudo apt-get install -y ${missing.join(' ')}`
  );
  process.exit(1);
}

function run(command, args) {
  const result = spawnSync(command, args, { cwd: root, stdio: 'inherit' });
  if (result.status !== 0) process.exit(result.status ?? 1);
}

const strict = process.env.CI === 'true' || process.env.ARGON2_NATIVE_WERROR === '1';
run('cmake', [
  '-S', root,
  '-B', buildDir,
  '-DCMAKE_BUILD_TYPE=Release',
  `-DARGON2_NATIVE_TESTS=${withTests ? 'ON' : 'OFF'}`,
  `-DARGON2_NATIVE_BENCH=${withTests ? 'ON' : 'OFF'}`,
  `-DARGON2_NATIVE_WERROR=${strict ? 'ON' : 'OFF'}`,
]);
const jobs = String(Math.max(1, os.availableParallelism ? os.availableParallelism() : os.cpus().length));
run('cmake', ['--build', buildDir, '--parallel', jobs]);
