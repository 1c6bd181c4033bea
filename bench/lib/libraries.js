'use strict';
// One adapter per library, all of the same shape, so that every row calls
// them alike:
//   hash(p)      the latency form: synchronous where the library has one
//   hashRaw(p)   the raw tag (a Buffer or Uint8Array), latency form
//   verify(enc)  checks PASSWORD against an encoded string, latency form
//   hashAsync(p) the asynchronous form used for throughput, or null
//   maxLanes     the most lanes (p) it computes, or null for no limit
// p is { memoryCost (KiB), timeCost, parallelism }. Everyone computes
// Argon2id v0x13 with a 32-byte tag, and every call gets a fresh 16-byte
// random salt, as a service storing password hashes would: the libraries that
// draw their own do so, hash-wasm gets one from node:crypto per call.
const crypto = require('node:crypto');
const fs = require('node:fs');
const path = require('node:path');

const PASSWORD = 'correct horse battery staple';
const SALT_BYTES = 16;
const OUTPUT_LEN = 32;
const PACKAGE_ROOT = path.join(__dirname, '..', '..');
// The defaults of the API: 19456 KiB, 2 passes, 1 lane.
const DEFAULT_PARAMS = Object.freeze({ memoryCost: 19456, timeCost: 2, parallelism: 1 });

function freshSalt() {
  return crypto.randomBytes(SALT_BYTES);
}

function optional(fn) {
  return typeof fn === 'function' ? fn : null;
}

// Another build of the add-on to measure in place of the package's, e.g. one
// configured with -DFAST_ARGON2_AVX512=OFF to see on an AVX-512 machine
// what an AVX2 one runs; null for the package itself.
function addonOverride() {
  const file = process.env.FAST_ARGON2_BENCH_ADDON;
  return file ? path.resolve(file) : null;
}

// An earlier build of the add-on, measured in a column of its own beside
// this one, so that a change is judged before/after in one run.
function beforeBuild() {
  const file = process.env.FAST_ARGON2_BENCH_BEFORE;
  return file ? path.resolve(file) : null;
}

// The Node.js that runs the node:crypto column: crypto.argon2 came with
// Node.js 24.7, and the other columns may run on an older one.
// `npm run bench` finds one (bench/node-with-argon2.sh).
function nodeCryptoRuntime() {
  return process.env.FAST_ARGON2_BENCH_NODE ? path.resolve(process.env.FAST_ARGON2_BENCH_NODE) : process.execPath;
}

function loadOurs(file = addonOverride()) {
  // The package the normal way, as an application would require it (the
  // package exports the add-on's own object, so a build named by
  // FAST_ARGON2_BENCH_ADDON is used alike).
  const addon = require(file || PACKAGE_ROOT);
  const algorithm = addon.Algorithm && addon.Algorithm.Argon2id !== undefined ? addon.Algorithm.Argon2id : 2;
  const options = (p) => ({
    memoryCost: p.memoryCost,
    timeCost: p.timeCost,
    parallelism: p.parallelism,
    outputLen: OUTPUT_LEN,
    algorithm,
  });
  const hashSync = optional(addon.hashSync);
  const hashRawSync = optional(addon.hashRawSync);
  const verifySync = optional(addon.verifySync);
  const hashAsync = optional(addon.hash);
  return {
    version: readVersion(path.join(PACKAGE_ROOT, 'package.json')),
    forms: { latency: 'hashSync / hashRawSync / verifySync', throughput: 'hash (Promise)' },
    hash: hashSync && ((p) => hashSync(PASSWORD, options(p))),
    hashRaw: hashRawSync && ((p) => hashRawSync(PASSWORD, options(p))),
    verify: verifySync && ((encoded) => verifySync(encoded, PASSWORD)),
    hashAsync: hashAsync && ((p) => hashAsync(PASSWORD, options(p))),
    maxLanes: null,
  };
}

function loadBefore() {
  const file = beforeBuild();
  if (!file) throw new Error('FAST_ARGON2_BENCH_BEFORE names no add-on');
  return { ...loadOurs(file), version: path.basename(file) };
}

// Node.js's own, which has no encoded form: the tag and salt are written as
// the string the other columns return, which costs microseconds.
function loadNodeCrypto() {
  const crypto = require('node:crypto');
  if (typeof crypto.argon2Sync !== 'function') {
    throw new Error(`crypto.argon2 needs Node.js 24.7 or later, this is ${process.version} (set FAST_ARGON2_BENCH_NODE)`);
  }
  const parameters = (p, nonce) => ({
    message: PASSWORD,
    nonce,
    parallelism: p.parallelism,
    tagLength: OUTPUT_LEN,
    memory: p.memoryCost,
    passes: p.timeCost,
  });
  const base64 = (bytes) => Buffer.from(bytes).toString('base64').replace(/=+$/, '');
  const encode = (p, salt, tag) => `$argon2id$v=19$m=${p.memoryCost},t=${p.timeCost},p=${p.parallelism}$${base64(salt)}$${base64(tag)}`;
  return {
    version: process.versions.node,
    forms: { latency: 'crypto.argon2Sync (tag written as a string)', throughput: 'crypto.argon2 (callback)' },
    hash: (p) => {
      const salt = freshSalt();
      return encode(p, salt, crypto.argon2Sync('argon2id', parameters(p, salt)));
    },
    hashRaw: (p) => crypto.argon2Sync('argon2id', parameters(p, freshSalt())),
    verify: null,
    hashAsync: (p) =>
      new Promise((resolve, reject) => {
        const salt = freshSalt();
        crypto.argon2('argon2id', parameters(p, salt), (error, tag) => (error ? reject(error) : resolve(encode(p, salt, tag))));
      }),
    maxLanes: null,
  };
}

// The package's WebAssembly build, as fast-argon2/wasm gives it.
function loadOursWasm() {
  const wasm = require(path.join(PACKAGE_ROOT, 'lib', 'wasm'));
  const options = (p) => ({ memoryCost: p.memoryCost, timeCost: p.timeCost, parallelism: p.parallelism, outputLen: OUTPUT_LEN });
  return {
    version: readVersion(path.join(PACKAGE_ROOT, 'package.json')),
    forms: { latency: 'hashSync / hashRawSync / verifySync', throughput: 'hash (Promise, one Worker)' },
    hash: (p) => wasm.hashSync(PASSWORD, options(p)),
    hashRaw: (p) => wasm.hashRawSync(PASSWORD, options(p)),
    verify: (encoded) => wasm.verifySync(encoded, PASSWORD),
    hashAsync: (p) => wasm.hash(PASSWORD, options(p)),
    maxLanes: null,
  };
}

function loadArgon2() {
  const argon2 = require('argon2');
  const options = (p) => ({
    type: argon2.argon2id,
    memoryCost: p.memoryCost,
    timeCost: p.timeCost,
    parallelism: p.parallelism,
    hashLength: OUTPUT_LEN,
  });
  const hash = (p) => argon2.hash(PASSWORD, options(p));
  return {
    version: packageVersion('argon2'),
    // No synchronous form: latency rows await one call at a time.
    forms: { latency: 'await hash / verify', throughput: 'hash (Promise)' },
    hash,
    hashRaw: (p) => argon2.hash(PASSWORD, { ...options(p), raw: true }),
    verify: (encoded) => argon2.verify(encoded, PASSWORD),
    hashAsync: hash,
    maxLanes: null,
  };
}

function loadSodium() {
  const sodium = require('sodium-native');
  const password = Buffer.from(PASSWORD);
  // libsodium takes the memory limit in bytes; its Argon2id opslimit is t.
  const memlimit = (p) => p.memoryCost * 1024;
  const cString = (buf) => buf.toString('utf8', 0, buf.indexOf(0) === -1 ? buf.length : buf.indexOf(0));
  const strAsync = optional(sodium.crypto_pwhash_str_async);
  return {
    version: packageVersion('sodium-native'),
    forms: { latency: 'crypto_pwhash_str / crypto_pwhash / crypto_pwhash_str_verify', throughput: 'crypto_pwhash_str_async' },
    hash: (p) => {
      const out = Buffer.alloc(sodium.crypto_pwhash_STRBYTES);
      sodium.crypto_pwhash_str(out, password, p.timeCost, memlimit(p));
      return cString(out);
    },
    hashRaw: (p) => {
      const out = Buffer.alloc(OUTPUT_LEN);
      sodium.crypto_pwhash(out, password, freshSalt(), p.timeCost, memlimit(p), sodium.crypto_pwhash_ALG_ARGON2ID13);
      return out;
    },
    verify: (encoded) => {
      const str = Buffer.alloc(sodium.crypto_pwhash_STRBYTES);
      str.write(encoded);
      return sodium.crypto_pwhash_str_verify(str, password);
    },
    hashAsync:
      strAsync &&
      (async (p) => {
        const out = Buffer.alloc(sodium.crypto_pwhash_STRBYTES);
        await strAsync(out, password, p.timeCost, memlimit(p));
        return cString(out);
      }),
    // libsodium's Argon2 computes one lane only.
    maxLanes: 1,
  };
}

function loadHashWasm() {
  const hashWasm = require('hash-wasm');
  const options = (p, outputType) => ({
    password: PASSWORD,
    salt: freshSalt(),
    parallelism: p.parallelism,
    iterations: p.timeCost,
    memorySize: p.memoryCost,
    hashLength: OUTPUT_LEN,
    outputType,
  });
  const hash = (p) => hashWasm.argon2id(options(p, 'encoded'));
  return {
    version: packageVersion('hash-wasm'),
    // WebAssembly on the JavaScript thread: lanes run one after another.
    forms: { latency: 'await argon2id / argon2Verify', throughput: 'argon2id (Promise, runs on the JS thread)' },
    hash,
    hashRaw: (p) => hashWasm.argon2id(options(p, 'binary')),
    verify: (encoded) => hashWasm.argon2Verify({ password: PASSWORD, hash: encoded }),
    hashAsync: hash,
    maxLanes: null,
  };
}

// Display order: ours first, then the peers. `runtime` is the Node.js its
// process runs on; `wanted` says whether a run without --libs includes it.
const LIBRARIES = [
  { key: 'fast-argon2', ours: true, load: () => loadOurs() },
  { key: 'fast-argon2/before', load: loadBefore, wanted: () => beforeBuild() !== null },
  { key: 'fast-argon2/wasm', load: loadOursWasm },
  { key: 'argon2', load: loadArgon2 },
  { key: 'sodium-native', load: loadSodium },
  { key: 'hash-wasm', load: loadHashWasm },
  { key: 'node:crypto', load: loadNodeCrypto, runtime: nodeCryptoRuntime },
];

function defaultLibraryKeys() {
  return LIBRARIES.filter((lib) => !lib.wanted || lib.wanted()).map((lib) => lib.key);
}

function runtimeOf(key) {
  const entry = LIBRARIES.find((lib) => lib.key === key);
  return entry && entry.runtime ? entry.runtime() : process.execPath;
}

// Loads one library; a library that is not installed or does not load on
// this machine is reported as unavailable rather than ending the run.
function loadLibrary(key) {
  const entry = LIBRARIES.find((lib) => lib.key === key);
  if (!entry) throw new Error(`unknown library ${key}`);
  try {
    return { key, ours: Boolean(entry.ours), available: true, ...entry.load() };
  } catch (error) {
    return { key, ours: Boolean(entry.ours), available: false, reason: firstLine(error.message) };
  }
}

function packageVersion(name) {
  let dir = path.dirname(require.resolve(name));
  while (dir !== path.dirname(dir)) {
    const file = path.join(dir, 'package.json');
    if (fs.existsSync(file)) {
      const pkg = JSON.parse(fs.readFileSync(file, 'utf8'));
      if (pkg.name === name) return pkg.version;
    }
    dir = path.dirname(dir);
  }
  return 'unknown';
}

function readVersion(file) {
  return JSON.parse(fs.readFileSync(file, 'utf8')).version;
}

function firstLine(text) {
  return String(text).split('\n')[0];
}

module.exports = { addonOverride, LIBRARIES, DEFAULT_PARAMS, OUTPUT_LEN, loadLibrary, defaultLibraryKeys, runtimeOf };
