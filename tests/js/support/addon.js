'use strict';
// The add-on under test and the shared known-answer vectors. The add-on is
// taken from the build directory the tests were built into
// (FAST_ARGON2_BUILD_DIR, as scripts/build.js uses it), else from build/.
const path = require('node:path');
const fs = require('node:fs');

const root = path.join(__dirname, '..', '..', '..');
const addonPath = path.join(
  path.resolve(root, process.env.FAST_ARGON2_BUILD_DIR || 'build'),
  'fast_argon2.node'
);

// Every export, in the order the exports object lists them.
const EXPORT_ORDER = [
  'hash',
  'Version',
  'verify',
  'hashRaw',
  'Algorithm',
  'hashSync',
  'verifySync',
  'hashRawSync',
  'HashTask',
  'RawHashTask',
  'VerifyTask',
];

const vectorsPath = path.join(__dirname, '..', '..', 'vectors', 'argon2.json');

function loadVectors() {
  const { cases } = JSON.parse(fs.readFileSync(vectorsPath, 'utf8'));
  return cases.map((c, index) => ({
    ...c,
    label: `#${index} ${c.encoded.slice(0, c.encoded.indexOf('$', 1) + 1)}m=${c.memoryCost},t=${c.timeCost},p=${c.parallelism},T=${c.outputLen}`,
    password: Buffer.from(c.password, 'hex'),
    salt: Buffer.from(c.salt, 'hex'),
    secret: Buffer.from(c.secret, 'hex'),
    data: Buffer.from(c.data, 'hex'),
    tag: Buffer.from(c.tag, 'hex'),
  }));
}

// A loaded case's parameters as hash options (associated data has no
// option); the secret only when it has bytes.
function optionsOf(c) {
  const options = {
    algorithm: c.algorithm,
    version: c.version,
    memoryCost: c.memoryCost,
    timeCost: c.timeCost,
    parallelism: c.parallelism,
    outputLen: c.outputLen,
    salt: c.salt,
  };
  if (c.secret.length > 0) options.secret = c.secret;
  return options;
}

// The password as a caller would most likely pass it: a string when its
// bytes are UTF-8, else the bytes themselves.
function passwordArgument(bytes) {
  const text = new TextDecoder('utf-8', { fatal: true });
  try {
    return text.decode(bytes);
  } catch {
    return new Uint8Array(bytes);
  }
}

// Cheap parameters for tests that are not about the cost.
const FAST = Object.freeze({ memoryCost: 8, timeCost: 1 });
const SALT = Buffer.from('0123456789abcdef');

module.exports = {
  // Loaded on first use, so a test can load it first inside worker threads.
  get addon() {
    return require(addonPath);
  },
  addonPath,
  EXPORT_ORDER,
  loadVectors,
  optionsOf,
  passwordArgument,
  FAST,
  SALT,
};
