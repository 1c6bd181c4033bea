#!/usr/bin/env node
'use strict';
// The package's install script: nothing to do when the prebuilt add-on for
// this platform loads here; otherwise build from source (build.js names what
// is missing when it cannot).
const path = require('node:path');
const { spawnSync } = require('node:child_process');
const { tryPrebuilt, hasWasmBuild } = require('../lib/native.js');

const prebuilt = tryPrebuilt();
if (prebuilt.exports) {
  console.log(`fast-argon2: using the prebuilt ${path.relative(path.join(__dirname, '..'), prebuilt.file)}`);
  process.exit(0);
}
console.log(`fast-argon2: ${prebuilt.failed}; building from source`);
const build = spawnSync(process.execPath, [path.join(__dirname, 'build.js')], { stdio: 'inherit' });
if (build.status !== 0 && hasWasmBuild()) {
  // Nothing is lost: the loader falls back to the WebAssembly build.
  console.log('fast-argon2: no native add-on could be built; the WebAssembly build will be used instead');
  process.exit(0);
}
process.exit(build.status ?? 1);
