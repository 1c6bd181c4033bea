#!/usr/bin/env node
'use strict';
// All tests: the C++ tests under CTest, then the JavaScript tests.
const { spawnSync } = require('node:child_process');
const fs = require('node:fs');
const os = require('node:os');
const path = require('node:path');

const root = path.join(__dirname, '..');
const buildDir = path.resolve(root, process.env.FAST_ARGON2_BUILD_DIR || 'build');
const jobs = process.env.CMAKE_BUILD_PARALLELISM || String(Math.max(1, os.availableParallelism ? os.availableParallelism() : os.cpus().length));

function run(command, args, env) {
  const result = spawnSync(command, args, { cwd: root, stdio: 'inherit', env: { ...process.env, ...env } });
  if (result.status !== 0) process.exit(result.status ?? 1);
}

run(process.execPath, [path.join(__dirname, 'build.js'), '--tests']);
// The WebAssembly modules tests/js/wasm.test.js runs (skipped without them).
run(process.execPath, [path.join(__dirname, 'build-wasm.js'), '--if-stale']);
run('ctest', ['--test-dir', buildDir, '--output-on-failure', '--parallel', jobs]);

const jsTests = fs
  .readdirSync(path.join(root, 'tests', 'js'))
  .filter((name) => name.endsWith('.test.js') || name.endsWith('.test.mjs'))
  .map((name) => path.join('tests', 'js', name));
if (jsTests.length > 0) run(process.execPath, ['--test', ...jsTests]);
