'use strict';
// The WebAssembly build's module compiled once per Node.js or Bun process,
// the one for this engine (simd128 where it validates): what fast-argon2/wasm
// runs and what lib/core-answers.js asks the core with.
const fs = require('node:fs');
const path = require('node:path');
const { moduleFile } = require('./engine.js');

const prebuilt = path.join(__dirname, '..', '..', 'prebuilds', 'wasm32');

let compiled = null;
function compiledModule() {
  return (compiled ??= new WebAssembly.Module(fs.readFileSync(path.join(prebuilt, moduleFile()))));
}

module.exports = { compiledModule };
