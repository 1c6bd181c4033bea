'use strict';
// Options read and checked as `hash` reads and checks them, without hashing
// anything costly, for helpers that take a policy (needsRehash): a policy
// `hash` would refuse is refused with the same error, never compared.
const addon = require('./index.js');
const rules = require('./rules.json');

// The add-on's defaults, which stand for absent option keys. The exported
// Algorithm and Version members are positions in the rules' lists.
const DEFAULTS = Object.freeze({
  algorithm: rules.variants.indexOf(rules.defaultAlgorithm),
  version: rules.versions.indexOf(rules.defaultVersion),
  ...rules.defaults,
});

// The options hash reads, in its order; the numeric ones have defaults.
const OPTION_KEYS = rules.optionKeys;
const NUMERIC_KEYS = OPTION_KEYS.filter((key) => Object.hasOwn(rules.defaults, key));
const { minOutputLen, minMemoryCost, maxLanes } = rules.limits;

// The cheapest parameters the add-on accepts: a probe with them costs a few
// microseconds and reads every other key exactly as `hash` does.
const PROBE = { memoryCost: minMemoryCost, timeCost: 1, outputLen: minOutputLen, parallelism: 1 };

function invalidArg(message) {
  return Object.assign(new Error(message), { code: 'InvalidArg' });
}

// The add-on's parameter limits, in its order (output, memory, passes,
// lanes) and with its messages; tests hold them against the add-on's own.
function checkLimits({ outputLen, memoryCost, timeCost, parallelism }) {
  if (outputLen < minOutputLen) throw invalidArg('Output is too short');
  // 8 x lanes wraps modulo 2^32, as it does in the add-on.
  if (memoryCost < minMemoryCost || memoryCost < Math.imul(minMemoryCost, parallelism) >>> 0) {
    throw invalidArg('Memory cost is too small');
  }
  if (timeCost === 0) throw invalidArg('Time cost is too small');
  if (parallelism === 0) throw invalidArg('Too few lanes');
  if (parallelism > maxLanes) throw invalidArg('Too many lanes');
}

/**
 * The parameters `hash(password, options)` would use, defaults filled in, or
 * the error it would throw or reject with: a key's type (each key read once),
 * then the limits. Numbers are reduced as `hash` reduces them (ToUint32).
 */
function readHashOptions(options) {
  const given = {};
  if (options !== undefined && options !== null) {
    for (const key of OPTION_KEYS) given[key] = options[key];
  }
  // Numbers stand aside for the probe's; anything else goes in as given, so
  // that the add-on refuses it with its own message before hashing.
  const probe = { ...given, ...PROBE };
  for (const key of NUMERIC_KEYS) {
    if (given[key] !== undefined && typeof given[key] !== 'number') probe[key] = given[key];
  }
  // The salt's length is a limit, tested after the others.
  let saltTooShort;
  try {
    addon.hashRawSync('', probe);
  } catch (err) {
    if (err.message !== 'Salt is too short') throw err;
    saltTooShort = err;
  }

  const params = { ...DEFAULTS };
  for (const key of NUMERIC_KEYS) if (given[key] !== undefined) params[key] = given[key] >>> 0;
  if (given.algorithm !== undefined) params.algorithm = given.algorithm | 0;
  if (given.version !== undefined) params.version = given.version | 0;
  checkLimits(params);
  if (saltTooShort) throw saltTooShort;
  return params;
}

module.exports = { DEFAULTS, OPTION_KEYS, readHashOptions, invalidArg };
