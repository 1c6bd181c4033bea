'use strict';
// Questions the helpers put to the core itself rather than answering them
// again in JavaScript: how verification reads a stored string, and whether
// options pass the parameter limits. The add-on's exports are the API and
// stay as they are, so the questions go to the WebAssembly build of the same
// core, which every install ships: compiled once per process (a few
// milliseconds, paid by the first question), then an instance kept while
// questions come (engine.js's runner). Neither question computes a hash, so
// the instance's linear memory stays a few pages.
const { randomFillSync } = require('node:crypto');
const engine = require('./wasm/engine.js');
const { compiledModule } = require('./wasm/compiled.js');

const NOTHING = new Uint8Array(0);
let runner = null;

function ask(question, call) {
  runner ??= engine.createRunner(compiledModule(), randomFillSync);
  const result = runner[question]({ password: NOTHING, options: {}, ...call });
  if (result.failed) throw engine.toError(result);
  return result.value;
}

/**
 * The stored string's (a Uint8Array's bytes) algorithm, version number,
 * memoryCost, timeCost, parallelism, saltLength and outputLen as
 * verification reads them, or the error verification gives for it.
 */
function readStored(bytes) {
  return ask('readStored', { encoded: bytes });
}

/**
 * Throws the error `hash` gives for the first parameter limit the options
 * (numbers, Algorithm and Version members) break, in its order; the salt
 * is not among them.
 */
function checkParameters(options) {
  ask('checkOptions', { options });
}

module.exports = { readStored, checkParameters };
