'use strict';
// What the stress scripts share: where the add-on under test is, a seeded
// random source, a forced collection and the resident set. Requiring this
// loads nothing yet, so a script may first hand itself to a watchdog.
const path = require('node:path');
const v8 = require('node:v8');
const vm = require('node:vm');

// The build the scripts test: FAST_ARGON2_BUILD_DIR, else build/.
const root = path.join(__dirname, '..', '..');
const addonPath = path.join(path.resolve(root, process.env.FAST_ARGON2_BUILD_DIR || 'build'), 'fast_argon2.node');

// Deterministic for a given seed (mulberry32): a failing run repeats with
// the seed it printed.
function seededRandom(seed) {
  let state = seed >>> 0;
  return function random() {
    state = (state + 0x6d2b79f5) >>> 0;
    let t = state;
    t = Math.imul(t ^ (t >>> 15), t | 1);
    t ^= t + Math.imul(t ^ (t >>> 7), t | 61);
    return ((t ^ (t >>> 14)) >>> 0) / 2 ** 32;
  };
}

// A full collection on demand, whether or not node ran with --expose-gc.
function collector() {
  if (typeof global.gc === 'function') return global.gc;
  v8.setFlagsFromString('--expose-gc');
  return vm.runInNewContext('gc');
}

const rssMiB = () => process.memoryUsage().rss / 2 ** 20;

// Cheap parameters for calls that are not about the cost.
const FAST = Object.freeze({ memoryCost: 8, timeCost: 1 });

module.exports = { addonPath, seededRandom, collector, rssMiB, FAST };
