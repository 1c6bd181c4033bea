#!/usr/bin/env node
'use strict';
// Every known answer (tests/vectors/argon2.json) through the package as an
// application gets it: require('fast-argon2') from the current directory.
// Plain JavaScript and no test runner, so any runtime that loads Node-API
// add-ons can run it (Node.js 18 and later, Bun; Deno through
// known-answers-deno.mjs). Prints the runtime, its
// version and the add-on file it loaded; exits 1 on the first wrong answer.
// Usage (in a project that installed the package):
//   <runtime> path/to/known-answers.js [path/to/argon2.json]
const fs = require('node:fs');
const path = require('node:path');
const { createRequire } = require('node:module');

const vectorsPath = process.argv[2] || path.join(__dirname, '..', '..', 'tests', 'vectors', 'argon2.json');
const app = createRequire(path.join(process.cwd(), 'package.json'));
const argon2 = app('fast-argon2');
const { cases } = JSON.parse(fs.readFileSync(vectorsPath, 'utf8'));

const runtime =
  (typeof Bun !== 'undefined' && `Bun ${Bun.version}`) ||
  (typeof Deno !== 'undefined' && `Deno ${Deno.version.deno}`) ||
  `Node.js ${process.version}`;
const loaded = Object.keys(require.cache).find((file) => file.endsWith('.node')) || '(not in require.cache)';
const hex = (text) => Buffer.from(text, 'hex');

let checked = 0;
for (const [index, c] of cases.entries()) {
  const options = {
    algorithm: c.algorithm,
    version: c.version,
    memoryCost: c.memoryCost,
    timeCost: c.timeCost,
    parallelism: c.parallelism,
    outputLen: c.outputLen,
    salt: hex(c.salt),
  };
  if (c.secret.length > 0) options.secret = hex(c.secret);
  const password = hex(c.password);
  const verifyOptions = c.secret.length > 0 ? { secret: options.secret } : undefined;
  const failures = [];
  // Associated data has no hash option but travels in the encoded string:
  // those cases are checked by verification only.
  if (c.data.length === 0) {
    if (argon2.hashRawSync(password, options).toString('hex') !== c.tag) failures.push('hashRawSync');
    if (argon2.hashSync(password, options) !== c.encoded) failures.push('hashSync');
  }
  // A password that is not UTF-8 verifies from its bytes like any other.
  if (argon2.verifySync(c.encoded, password, verifyOptions) !== true) failures.push('verifySync');
  if (failures.length > 0) {
    console.error(`known answers: case #${index} (${c.encoded.slice(0, 40)}...) wrong from ${failures.join(', ')} on ${runtime}`);
    process.exit(1);
  }
  checked += 1;
}
console.log(`known answers: ${checked} of ${cases.length} right on ${runtime} (${process.platform}-${process.arch}), add-on ${loaded}`);
