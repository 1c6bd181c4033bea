'use strict';
// calibrate's options, read and checked, and the search of calibration.js
// over them. The caps default to the guard's default limits: a service that
// calibrates and verifies with verifyGuarded's defaults can verify every
// hash it makes with what calibrate chose.
const rules = require('./rules.json');
const { DEFAULTS, invalidArg } = require('./hash-options.js');
const { likelyKey } = require('./likely-key.js');
const { OWASP_ROWS, startingRow, search } = require('./calibration.js');

const KEYS = ['parallelism', 'maxMemoryCost', 'maxTimeCost', 'algorithm', 'version', 'samples'];
const MAX_U32 = 4294967295;

function shown(value) {
  return typeof value === 'string' ? JSON.stringify(value) : typeof value === 'object' && value !== null ? 'an object' : String(value);
}

// A whole number from 1 to `most`, or the default where absent. Zero
// samples would time nothing and let the search grow the passes to the cap
// on no evidence; zero lanes or passes are no parameters at all.
function whole(opts, key, fallback, most = MAX_U32) {
  const value = opts[key];
  if (value === undefined) return fallback;
  if (!Number.isSafeInteger(value) || value < 1 || value > most) {
    throw invalidArg(`${key} must be a whole number of at least 1${most < MAX_U32 ? ` and at most ${most}` : ''}, got ${shown(value)}`);
  }
  return value;
}

/**
 * calibrate's options with their defaults, or an InvalidArg error: a key
 * calibrate does not read (a misspelt `sample`) is refused, never ignored.
 */
function readCalibrateOptions(targetMs, opts) {
  if (!(targetMs > 0 && Number.isFinite(targetMs))) {
    throw invalidArg(`targetMs must be a positive number of milliseconds, got ${shown(targetMs)}`);
  }
  if (opts !== undefined && opts !== null && typeof opts !== 'object') {
    throw invalidArg(`opts must be an object, got ${shown(opts)}`);
  }
  const given = opts ?? {};
  for (const key of Object.keys(given)) {
    if (!KEYS.includes(key)) throw invalidArg(`Unknown key ${JSON.stringify(key)}${likelyKey(key, KEYS)}: calibrate takes ${KEYS.join(', ')}`);
  }
  const read = {
    parallelism: whole(given, 'parallelism', 1, rules.limits.maxLanes),
    maxMemoryCost: whole(given, 'maxMemoryCost', rules.guard.maxMemoryCost),
    maxTimeCost: whole(given, 'maxTimeCost', rules.guard.maxTimeCost),
    algorithm: given.algorithm ?? DEFAULTS.algorithm,
    version: given.version ?? DEFAULTS.version,
    samples: whole(given, 'samples', 3),
  };
  read.row = startingRow(read.maxMemoryCost, read.parallelism, read.maxTimeCost);
  if (!read.row) {
    throw invalidArg(
      `no OWASP row fits maxMemoryCost ${read.maxMemoryCost} and maxTimeCost ${read.maxTimeCost} ` +
        `at parallelism ${read.parallelism}: the smallest is ${OWASP_ROWS.at(-1)[0]} KiB, the fewest passes ${OWASP_ROWS[0][1]} at ${OWASP_ROWS[0][0]} KiB`
    );
  }
  return read;
}

/** The search over checked options: yields option sets to time, receives their milliseconds. */
function calibrationSteps(targetMs, opts) {
  const { row, maxMemoryCost, maxTimeCost, algorithm, version, parallelism, samples } = readCalibrateOptions(targetMs, opts);
  const options = (memoryCost, timeCost) => ({ algorithm, version, memoryCost, timeCost, parallelism });
  return { samples, steps: search(targetMs, { row, maxMemoryCost, maxTimeCost, options }) };
}

module.exports = { calibrationSteps };
