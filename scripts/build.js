#!/usr/bin/env node
'use strict';
// Builds the add-on with CMake into build/ (FAST_ARGON2_BUILD_DIR: another
// folder). `--tests` also builds the C++ tests, and the micro-benchmarks
// where Google Benchmark is installed. Every missing prerequisite is named,
// with where to get it, before CMake runs (lib/build-requirements.js).
// This is the one configuration spelled here rather than in CMakePresets.json:
// it is also the build from source of an installed package, which ships
// neither the presets nor the tests, and needs only CMake 3.20.
const { spawnSync } = require('node:child_process');
const fs = require('node:fs');
const os = require('node:os');
const path = require('node:path');
const { findNodeApiHeaders } = require('./node-api-headers');
const { toolRequirements, missingReport, hasFile, BUILD_RECORD, ADDON_FILE } = require('../lib/build-requirements.js');

const root = path.join(__dirname, '..');
const withTests = process.argv.includes('--tests');
// Relative to the sources, or absolute; the loader finds the result either
// way (the record below).
const buildDir = path.resolve(root, process.env.FAST_ARGON2_BUILD_DIR || 'build');

const headers = findNodeApiHeaders();
const requirements = [
  ...toolRequirements(),
  {
    what: 'the Node-API headers (node_api.h)',
    npm: 'node-api-headers',
    hint: 'a dependency of the sources: run `npm install` again',
    ok: () => headers !== null,
  },
];
// FAST_ARGON2_SYSTEM_MIMALLOC=1 links the distribution's mimalloc instead
// of the copy in third_party/.
const systemMimalloc = process.env.FAST_ARGON2_SYSTEM_MIMALLOC === '1';
if (systemMimalloc) {
  requirements.push({
    what: 'mimalloc (mimalloc.h), as FAST_ARGON2_SYSTEM_MIMALLOC=1 asks',
    deb: 'libmimalloc-dev',
    ok: () => hasFile('/usr/include/mimalloc.h', '/usr/local/include/mimalloc.h'),
  });
}
if (withTests) {
  requirements.push(
    { what: 'GoogleTest sources', deb: 'googletest', ok: () => hasFile('/usr/src/googletest/CMakeLists.txt') },
    { what: 'GoogleTest headers', deb: 'libgtest-dev', ok: () => hasFile('/usr/include/gtest/gtest.h') },
    { what: 'nlohmann/json', deb: 'nlohmann-json3-dev', ok: () => hasFile('/usr/include/nlohmann/json.hpp') },
  );
}
// Optional, as CMake treats it: without it the micro-benchmarks are left out.
const withBench = withTests && hasFile('/usr/include/benchmark/benchmark.h', '/usr/local/include/benchmark/benchmark.h');
if (withTests && !withBench) {
  console.log('fast-argon2: no Google Benchmark (Debian/Ubuntu package libbenchmark-dev): building without the micro-benchmarks');
}

const missing = requirements.filter((r) => !r.ok());
if (missing.length > 0) {
  console.error(missingReport(missing));
  process.exit(1);
}

function run(command, args) {
  const result = spawnSync(command, args, { cwd: root, stdio: 'inherit' });
  if (result.status !== 0) process.exit(result.status ?? 1);
}

// Warnings become errors only when the project's own CI asks: a user's
// environment may set CI=true for reasons of its own.
const strict = process.env.FAST_ARGON2_WERROR === '1';
// The add-on is pinned on: a cache left with it off would build none, and
// every JavaScript test would then fail to load it.
run('cmake', [
  '-S', root,
  '-B', buildDir,
  '-DCMAKE_BUILD_TYPE=Release',
  `-DNODE_API_INCLUDE_DIR=${headers.dir}`,
  '-DFAST_ARGON2_ADDON=ON',
  `-DFAST_ARGON2_TESTS=${withTests ? 'ON' : 'OFF'}`,
  `-DFAST_ARGON2_BENCH=${withBench ? 'ON' : 'OFF'}`,
  `-DFAST_ARGON2_WERROR=${strict ? 'ON' : 'OFF'}`,
  `-DFAST_ARGON2_SYSTEM_MIMALLOC=${systemMimalloc ? 'ON' : 'OFF'}`,
]);
const jobs = process.env.CMAKE_BUILD_PARALLELISM || String(Math.max(1, os.availableParallelism ? os.availableParallelism() : os.cpus().length));
run('cmake', ['--build', buildDir, '--parallel', jobs]);
// Where the add-on now is, for the loader (lib/native.js), which would
// otherwise know only build/ and fall back to WebAssembly beside a build
// made elsewhere.
fs.writeFileSync(path.join(root, BUILD_RECORD), `${JSON.stringify({ addon: path.join(buildDir, ADDON_FILE) })}\n`);
