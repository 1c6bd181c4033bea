#!/usr/bin/env node
'use strict';
// Builds the add-on with CMake into build/. `--tests` also builds the C++
// tests, and the micro-benchmarks where Google Benchmark is installed. Every
// missing prerequisite is named, with where to get it, before CMake runs,
// instead of one failure deep inside it.
// This is the one configuration spelled here rather than in CMakePresets.json:
// it is also the build from source of an installed package, which ships
// neither the presets nor the tests, and needs only CMake 3.20.
const { spawnSync } = require('node:child_process');
const fs = require('node:fs');
const os = require('node:os');
const path = require('node:path');
const { findNodeApiHeaders } = require('./node-api-headers');

const root = path.join(__dirname, '..');
const withTests = process.argv.includes('--tests');
const buildDir = path.join(root, process.env.FAST_ARGON2_BUILD_DIR || 'build');

function output(command, args) {
  const result = spawnSync(command, args, { encoding: 'utf8' });
  return result.status === 0 ? result.stdout : null;
}
function hasCommand(name) {
  return spawnSync('sh', ['-c', `command -v ${name}`], { stdio: 'ignore' }).status === 0;
}
function hasFile(...candidates) {
  return candidates.some((file) => fs.existsSync(file));
}
// The first dotted number a tool prints about itself, as [major, minor].
function versionOf(command, args) {
  const text = output(command, args);
  const match = text && text.match(/(\d+)(?:\.(\d+))?/);
  return match ? [Number(match[1]), Number(match[2] || 0)] : null;
}
function atLeast(version, major, minor = 0) {
  return version !== null && (version[0] > major || (version[0] === major && version[1] >= minor));
}

const onMac = process.platform === 'darwin';
const compiler = process.env.CXX || (onMac ? 'c++' : 'g++');
const headers = findNodeApiHeaders();

// `deb` names the Debian and Ubuntu package; `npm` the npm package.
const requirements = [
  { what: 'cmake 3.20 or later', deb: 'cmake', ok: () => atLeast(versionOf('cmake', ['--version']), 3, 20) },
  {
    what: `a C++20 compiler (${compiler} 10 or later)`,
    deb: 'g++',
    ok: () => atLeast(versionOf(compiler, ['-dumpfullversion', '-dumpversion']), 10),
  },
  { what: 'a C compiler (for the bundled mimalloc)', deb: 'gcc', ok: () => hasCommand(process.env.CC || 'gcc') || hasCommand('cc') },
  { what: 'make', deb: 'make', ok: () => hasCommand('make') },
  {
    what: 'the Node-API headers (node_api.h)',
    npm: 'node-api-headers',
    hint: 'a dependency of fast-argon2: run `npm install` again',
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
  const lines = missing.map((r) =>
    r.deb ? `  - ${r.what}: Debian/Ubuntu package ${r.deb}` : `  - ${r.what}: npm package ${r.npm} (${r.hint})`
  );
  const debs = missing.filter((r) => r.deb).map((r) => r.deb);
  if (debs.length > 0 && onMac) lines.push('On macOS:  xcode-select --install  (Apple clang, make), and  brew install cmake');
  else if (debs.length > 0) lines.push(`Install the Debian packages with:  sudo apt-get install -y ${debs.join(' ')}`);
  console.error(`fast-argon2: cannot build from source, missing:\n${lines.join('\n')}`);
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
