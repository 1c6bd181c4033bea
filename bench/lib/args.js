'use strict';
// Command-line flags of run.js. Every repeat count is a flag so a slow
// machine can trade precision for time; --quick sets them all to a smoke run.
const util = require('node:util');

const USAGE = `usage: node bench/run.js [flags]

  --quick                  one sample per row, small batches (CI smoke), no row of 1 GiB and more
                           unless --only names it; writes results/quick.*
  --repeats N              samples per latency row (default 7)
  --big-repeats N          samples for the rows of 262144 KiB and more (default 5)
  --throughput-repeats N   batches of concurrent calls for the throughput row (default 5)
  --memory-repeats N       child processes for the peak-memory row (default 3)
  --first-repeats N        child processes for the first-hash row (default 5)
  --tiny-batch N           calls per sample for the 8 KiB overhead row (default 200)
  --concurrency N          concurrent async calls in the throughput row (default 32)
  --only ID,ID             run only these rows (ids: see results JSON or --list)
  --libs KEY,KEY           run only these libraries (fast-argon2, fast-argon2/before, fast-argon2/wasm, argon2,
                           sodium-native, hash-wasm, node:crypto)
  --name NAME              write results/NAME.json and results/NAME.svg (default latest)
  --no-write               print the table only
  --list                   list the row ids and exit
  --help                   this text

environment:
  FAST_ARGON2_BENCH_ADDON=FILE   measure this build of the add-on instead of the package's,
                                   e.g. build/avx2/fast_argon2.node from the avx2 CMake preset
                                   (no AVX-512 kernel: what an AVX2 machine runs)
  FAST_ARGON2_BENCH_BEFORE=FILE  measure this earlier build too, as the column fast-argon2/before
  FAST_ARGON2_BENCH_NODE=FILE    the Node.js (24.7 or later) that runs the node:crypto column;
                                   default: this one`;

const FULL = {
  repeats: 7,
  bigRepeats: 5,
  throughputRepeats: 5,
  memoryRepeats: 3,
  firstRepeats: 5,
  tinyBatch: 200,
  concurrency: 32,
  name: 'latest',
};

const QUICK = {
  repeats: 1,
  bigRepeats: 1,
  throughputRepeats: 1,
  memoryRepeats: 1,
  firstRepeats: 1,
  tinyBatch: 10,
  name: 'quick',
};

// The value flags: option name -> [settings key, parser].
const VALUE_FLAGS = {
  repeats: ['repeats', positiveInt],
  'big-repeats': ['bigRepeats', positiveInt],
  'throughput-repeats': ['throughputRepeats', positiveInt],
  'memory-repeats': ['memoryRepeats', positiveInt],
  'first-repeats': ['firstRepeats', positiveInt],
  'tiny-batch': ['tinyBatch', positiveInt],
  concurrency: ['concurrency', positiveInt],
  only: ['only', list],
  libs: ['libs', list],
  name: ['name', fileName],
};

const OPTIONS = {
  quick: { type: 'boolean' },
  'no-write': { type: 'boolean' },
  list: { type: 'boolean' },
  help: { type: 'boolean', short: 'h' },
  ...Object.fromEntries(Object.keys(VALUE_FLAGS).map((name) => [name, { type: 'string' }])),
};

function positiveInt(text, flag) {
  const n = Number(text);
  if (!Number.isInteger(n) || n < 1) throw new Error(`${flag} needs a positive integer, got "${text}"`);
  return n;
}

function list(text) {
  return text.split(',').map((s) => s.trim()).filter(Boolean);
}

function fileName(text, flag) {
  if (!/^[\w.-]+$/.test(text)) throw new Error(`${flag} needs a plain file name, got "${text}"`);
  return text;
}

// Returns the settings, or { help } / { listRows } for the informational flags.
function parseArgs(argv) {
  let values;
  try {
    ({ values } = util.parseArgs({ args: argv, options: OPTIONS, strict: true, allowPositionals: false }));
  } catch (error) {
    throw new Error(`${error.message}\n\n${USAGE}`);
  }
  if (values.help) return { help: USAGE };
  if (values.list) return { listRows: true };
  const quick = Boolean(values.quick);
  const settings = { ...FULL, ...(quick ? QUICK : {}), quick, write: !values['no-write'], only: null, libs: null };
  for (const [name, [key, parse]] of Object.entries(VALUE_FLAGS)) {
    if (values[name] !== undefined) settings[key] = parse(values[name], `--${name}`);
  }
  return settings;
}

module.exports = { parseArgs, USAGE };
