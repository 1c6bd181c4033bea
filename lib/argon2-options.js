'use strict';
// The options of the `argon2` npm package as this package's options, for
// teams moving over: the option reader skips keys it does not know, so
// `type` or `hashLength` passed as they are would be dropped without a word.
// Here every key is translated or refused.
const { Algorithm, Version } = require('./index.js');
const { invalidArg } = require('./hash-options.js');

// `type`: argon2's codes are RFC 9106's, as ours are.
const TYPES = new Map([
  [0, Algorithm.Argon2d],
  [1, Algorithm.Argon2i],
  [2, Algorithm.Argon2id],
]);
// `version`: argon2 takes the version number, ours its position.
const VERSIONS = new Map([
  [0x10, Version.V0x10],
  [0x13, Version.V0x13],
]);

function shown(value) {
  return typeof value === 'string' ? JSON.stringify(value) : typeof value === 'object' && value !== null ? 'an object' : String(value);
}

function lookUp(table, key, value) {
  if (!table.has(value)) {
    throw invalidArg(`argon2 option ${key} ${shown(value)} has no equivalent: it takes ${[...table.keys()].join(', ')}`);
  }
  return table.get(value);
}

// [argon2's key, ours, translation]
const KEYS = [
  ['type', 'algorithm', (value) => lookUp(TYPES, 'type', value)],
  ['version', 'version', (value) => lookUp(VERSIONS, 'version', value)],
  ['hashLength', 'outputLen', (value) => value],
  ['memoryCost', 'memoryCost', (value) => value],
  ['timeCost', 'timeCost', (value) => value],
  ['parallelism', 'parallelism', (value) => value],
  ['salt', 'salt', (value) => value],
  ['secret', 'secret', (value) => value],
];

// Keys with no option here, and what to do instead.
const REFUSED = {
  associatedData:
    'associatedData has no equivalent: hashes cannot carry it here (stored hashes with data= still verify)',
  raw: 'raw: true has no option here: call hashRaw or hashRawSync instead of hash',
};

/**
 * Options of argon2's hash, verify or needsRehash as options of this
 * package's (type -> algorithm, hashLength -> outputLen, version 0x10 / 0x13
 * -> Version.V0x10 / V0x13, the rest by the same names). Throws an
 * InvalidArg error for a key or value with no equivalent (associatedData,
 * raw: true, an unknown key), so nothing is dropped silently. Values are
 * passed on as given; hash checks them as it checks its own options.
 */
function fromArgon2Options(options) {
  if (options === undefined || options === null) return {};
  if (typeof options !== 'object') throw invalidArg(`argon2 options must be an object, got ${shown(options)}`);
  const ours = {};
  for (const [key, value] of Object.entries(options)) {
    if (value === undefined || (key === 'raw' && value === false)) continue;
    const row = KEYS.find(([name]) => name === key);
    if (row) ours[row[1]] = row[2](value);
    else if (Object.hasOwn(REFUSED, key)) throw invalidArg(REFUSED[key]);
    else throw invalidArg(`Unknown argon2 option ${JSON.stringify(key)}`);
  }
  return ours;
}

module.exports = { fromArgon2Options };
