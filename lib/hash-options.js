'use strict';
// Options read and checked as `hash` reads and checks them, without hashing
// anything costly, for helpers that take a policy (needsRehash): a policy
// `hash` would refuse is refused with the same error, never compared.
const addon = require('./index.js');
const rules = require('./rules.json');
const { checkParameters } = require('./core-answers.js');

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
const { minOutputLen, minMemoryCost } = rules.limits;

// The cheapest parameters the add-on accepts: a probe with them costs a few
// microseconds and reads every other key exactly as `hash` does.
const PROBE = { memoryCost: minMemoryCost, timeCost: 1, outputLen: minOutputLen, parallelism: 1 };

function invalidArg(message) {
  return Object.assign(new Error(message), { code: 'InvalidArg' });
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
  // The limits are the core's own check, asked of it (lib/core-answers.js).
  checkParameters(params);
  if (saltTooShort) throw saltTooShort;
  return params;
}

module.exports = { DEFAULTS, OPTION_KEYS, readHashOptions, invalidArg };
