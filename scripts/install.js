#!/usr/bin/env node
'use strict';
// The package's install script: nothing to do when the prebuilt add-on for
// this platform loads here; otherwise build from source (build.js names what
// is missing when it cannot).
const path = require('node:path');
const { spawnSync } = require('node:child_process');
const { tryPrebuilt } = require('../lib/native.js');

const prebuilt = tryPrebuilt();
if (prebuilt.exports) {
  console.log(`argon2-native: using the prebuilt ${path.relative(path.join(__dirname, '..'), prebuilt.file)}`);
  process.exit(0);
}
console.log(`argon2-native: ${prebuilt.failed}; building from source`);
const build = spawnSync(process.execPath, [path.join(__dirname, 'build.js')], { stdio: 'inherit' });
process.exit(build.status ?? 1);
