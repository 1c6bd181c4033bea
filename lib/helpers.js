'use strict';
// Helpers around the add-on, kept out of its exports: reading a stored hash's
// parameters, deciding when to rehash, verifying strings from elsewhere
// within limits, parameter profiles, calibration to a latency target, the
// `argon2` package's options translated, and what the add-on sees here.
const addon = require('./index.js');
const rules = require('./rules.json');
const { DEFAULTS, OPTION_KEYS, readHashOptions } = require('./hash-options.js');
const { likelyKey } = require('./likely-key.js');
const { fromArgon2Options } = require('./argon2-options.js');
const { readStored } = require('./core-answers.js');
const { info } = require('./info.js');
const { OWASP_ROWS } = require('./calibration.js');
const { calibrationSteps } = require('./calibration-options.js');

function profile(memoryCost, timeCost, parallelism) {
  return Object.freeze({ ...DEFAULTS, memoryCost, timeCost, parallelism });
}

const profiles = Object.freeze({
  // OWASP Password Storage Cheat Sheet, Argon2id minimum: 19 MiB, 2 passes, 1 lane.
  owasp: profile(19456, 2, 1),
  // RFC 9106 section 4, first recommended option: 2 GiB, 1 pass, 4 lanes.
  rfc9106First: profile(2097152, 1, 4),
  // RFC 9106 section 4, second recommended option (less memory): 64 MiB, 3 passes, 4 lanes.
  rfc9106Second: profile(65536, 3, 4),
});

// A Uint8Array's own bytes, read through the getters of %TypedArray%.prototype
// as they were at load: an array's own (or its subclass's) `buffer`,
// `byteOffset` and `byteLength` cannot show the guard other bytes than the
// add-on reads. The guard checks a copy and hands that copy on, so the bytes
// checked are the bytes verified.
const TypedArrayPrototype = Object.getPrototypeOf(Uint8Array.prototype);
const intrinsic = (key) => Function.prototype.call.bind(Object.getOwnPropertyDescriptor(TypedArrayPrototype, key).get);
const typedArrayName = intrinsic(Symbol.toStringTag);
const bufferOf = intrinsic('buffer');
const byteOffsetOf = intrinsic('byteOffset');
const byteLengthOf = intrinsic('byteLength');

const isUint8Array = (value) => typedArrayName(value) === 'Uint8Array';

function copyOf(array) {
  const length = byteLengthOf(array);
  return length === 0 ? Buffer.alloc(0) : Buffer.from(new Uint8Array(bufferOf(array), byteOffsetOf(array), length));
}

function invalidArg(message) {
  return Object.assign(new Error(message), { code: 'InvalidArg' });
}

// version number -> Version member
const VERSIONS = Object.fromEntries(rules.versions.map((number, member) => [number, member]));

/**
 * Reads the parameters of a stored PHC string with verification's own
 * reader, the core's (lib/core-answers.js), so a limit checked here is the
 * one verification will use. Throws the InvalidArg error verification gives
 * a string it does not take: "Decoding failed" when it does not read, or the
 * parameter it refuses ("Time cost is too small", "Salt is too short", ...).
 */
function parseEncoded(encoded) {
  const bytes =
    typeof encoded === 'string' ? Buffer.from(encoded, 'utf8') : isUint8Array(encoded) ? copyOf(encoded) : undefined;
  if (bytes === undefined) throw invalidArg('Decoding failed');
  const read = readStored(bytes);
  return {
    algorithm: read.algorithm,
    version: VERSIONS[read.version],
    memoryCost: read.memoryCost,
    timeCost: read.timeCost,
    parallelism: read.parallelism,
    saltLength: read.saltLength,
    outputLen: read.outputLen,
  };
}

// What needsRehash compares: argon2's needsRehash compares the first four;
// the variant and the tag length are set by hash here, so they count too.
const REHASH_KEYS = ['version', 'memoryCost', 'timeCost', 'parallelism', 'algorithm', 'outputLen'];

// The `argon2` package's own option names, which hash would skip unread: in
// a policy they would make every answer wrong.
const ARGON2_ONLY_KEYS = ['type', 'hashLength', 'raw', 'associatedData'];

/**
 * True when the stored hash differs from the policy `options` in any of
 * algorithm, version, memoryCost, timeCost, parallelism or tag length, in
 * either direction (a lowered policy rehashes too), as argon2.needsRehash
 * and libsodium's crypto_pwhash_str_needs_rehash answer for the keys they
 * share. Absent keys mean the add-on's defaults; a policy `hash` would
 * refuse is refused with the same error.
 */
function needsRehash(encoded, options) {
  const stored = parseEncoded(encoded);
  const foreign = ARGON2_ONLY_KEYS.find((key) => options?.[key] !== undefined);
  if (foreign) {
    throw invalidArg(`${foreign} is an option of the argon2 package: translate the policy with fromArgon2Options`);
  }
  const target = readHashOptions(options);
  return REHASH_KEYS.some((key) => stored[key] !== target[key]);
}

// What a stored string may ask for when the caller sets no limit: the
// largest common parameter sets (256 MiB, RFC 9106's second option with room
// to spare) pass, and a string from outside cannot make one verification
// take gigabytes, minutes, thousands of threads or a huge tag.
// KiB of memory, passes, lanes, bytes of tag, bytes of the whole string.
const GUARD_DEFAULTS = Object.freeze({ ...rules.guard });

// [parameter read from the string, its limit]
const LIMITS = [
  ['memoryCost', 'maxMemoryCost'],
  ['timeCost', 'maxTimeCost'],
  ['parallelism', 'maxParallelism'],
  ['outputLen', 'maxOutputLen'],
];

// Verify reads only the secret; every other parameter comes from the stored
// string. A hash option given here would be read by nobody, and the cost
// names are the likeliest slip for a limit's (memoryCost for maxMemoryCost),
// so each is refused with the limit it was probably meant to be: a misspelt
// limit must never mean no limit.
const VERIFY_KEYS = new Set(['secret']);
const LIMIT_OF = Object.fromEntries(LIMITS);

function unknownGuardKey(key) {
  if (Object.hasOwn(LIMIT_OF, key)) {
    return invalidArg(`${key} is not a limit: the stored hash sets it; its limit is ${LIMIT_OF[key]}`);
  }
  if (OPTION_KEYS.includes(key)) {
    return invalidArg(`${key} is read from the stored hash: verifyGuarded takes only the limits and secret`);
  }
  const known = [...Object.keys(GUARD_DEFAULTS), ...VERIFY_KEYS];
  return invalidArg(`Unknown key ${JSON.stringify(key)}${likelyKey(key, known)}: the limits are ${Object.keys(GUARD_DEFAULTS).join(', ')}`);
}

function shown(value) {
  return typeof value === 'string' ? JSON.stringify(value) : typeof value === 'object' && value !== null ? 'an object' : String(value);
}

// Splits the caller's object into limits (defaults filled in) and the
// options left for verify. Fails closed: a limit that is not a non-negative
// safe integer, or a key nobody reads, is an error, never "no limit".
function readLimits(limitsAndOptions) {
  if (limitsAndOptions !== undefined && limitsAndOptions !== null && typeof limitsAndOptions !== 'object') {
    throw invalidArg(`limits must be an object, got ${shown(limitsAndOptions)}`);
  }
  const limits = { ...GUARD_DEFAULTS };
  const options = {};
  for (const [key, value] of Object.entries(limitsAndOptions ?? {})) {
    if (Object.hasOwn(GUARD_DEFAULTS, key)) {
      if (value === undefined) continue;
      if (!Number.isSafeInteger(value) || value < 0) {
        throw invalidArg(`${key} must be a non-negative safe integer, got ${shown(value)}`);
      }
      limits[key] = value;
    } else if (VERIFY_KEYS.has(key)) {
      options[key] = value;
    } else {
      throw unknownGuardKey(key);
    }
  }
  return { limits, options };
}

function encodedLength(encoded) {
  if (typeof encoded === 'string') return encoded.length;
  if (isUint8Array(encoded)) return byteLengthOf(encoded);
  return 0; // refused by parseEncoded
}

// Refuses a stored hash above the limits before the add-on allocates
// anything; returns what verify is to read (the string, or a copy of the
// bytes that were checked) and the options left for it. The length comes
// first, so that a huge string is not even read.
function checkLimits(encoded, limitsAndOptions) {
  const { limits, options } = readLimits(limitsAndOptions);
  // A string's length in UTF-16 units never exceeds its UTF-8 length; the
  // exact count is only needed once the cheap one passes.
  let length = encodedLength(encoded);
  if (length <= limits.maxEncodedLength && typeof encoded === 'string') length = Buffer.byteLength(encoded);
  if (length > limits.maxEncodedLength) {
    throw invalidArg(`Stored hash is ${length} bytes long, above maxEncodedLength ${limits.maxEncodedLength}`);
  }
  const checked = isUint8Array(encoded) ? copyOf(encoded) : encoded;
  const stored = parseEncoded(checked);
  for (const [key, limitKey] of LIMITS) {
    if (stored[key] > limits[limitKey]) {
      throw invalidArg(`Stored hash needs ${key} ${stored[key]}, above ${limitKey} ${limits[limitKey]}`);
    }
  }
  return { checked, options };
}

/**
 * verify, after refusing a stored string longer than maxEncodedLength or
 * asking for more than maxMemoryCost, maxTimeCost, maxParallelism or
 * maxOutputLen (GUARD_DEFAULTS where absent). Every refusal is a rejection.
 */
async function verifyGuarded(encoded, password, limitsAndOptions, signal) {
  const { checked, options } = checkLimits(encoded, limitsAndOptions);
  return addon.verify(checked, password, options, signal);
}

/** verifySync, after the same refusal as verifyGuarded (thrown). */
function verifyGuardedSync(encoded, password, limitsAndOptions) {
  const { checked, options } = checkLimits(encoded, limitsAndOptions);
  return addon.verifySync(checked, password, options);
}

const PROBE = 'calibration probe password';

function median(values) {
  const sorted = [...values].sort((a, b) => a - b);
  return sorted[Math.floor(sorted.length / 2)];
}

/**
 * Finds the memory and time cost whose hash takes at most `targetMs` here,
 * never below the OWASP minimum. Blocks the calling thread while it times.
 */
function calibrateSync(targetMs, opts) {
  const { samples, steps: it } = calibrationSteps(targetMs, opts);
  let step = it.next();
  addon.hashSync(PROBE, step.value); // untimed: a process's first hash also pays for fresh pages
  while (!step.done) {
    const times = [];
    for (let i = 0; i < samples; i++) {
      const started = process.hrtime.bigint();
      addon.hashSync(PROBE, step.value);
      times.push(Number(process.hrtime.bigint() - started) / 1e6);
    }
    step = it.next(median(times));
  }
  return step.value;
}

/** calibrateSync timed with the asynchronous hash, so the event loop stays free. */
async function calibrate(targetMs, opts) {
  const { samples, steps: it } = calibrationSteps(targetMs, opts);
  let step = it.next();
  await addon.hash(PROBE, step.value); // untimed, as in calibrateSync
  while (!step.done) {
    const times = [];
    for (let i = 0; i < samples; i++) {
      const started = process.hrtime.bigint();
      await addon.hash(PROBE, step.value);
      times.push(Number(process.hrtime.bigint() - started) / 1e6);
    }
    step = it.next(median(times));
  }
  return step.value;
}

module.exports = {
  needsRehash,
  verifyGuarded,
  verifyGuardedSync,
  calibrate,
  calibrateSync,
  parseEncoded,
  fromArgon2Options,
  info,
  profiles,
  OWASP_ROWS,
  DEFAULTS,
  GUARD_DEFAULTS,
};
