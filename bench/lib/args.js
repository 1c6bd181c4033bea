'use strict';
// Command-line flags of run.js. Every repeat count is a flag so a slow
// machine can trade precision for time; --quick sets them all to a smoke run.

const USAGE = `usage: node bench/run.js [flags]

  --quick                  one sample per row, small batches (CI smoke); writes results/quick.*
  --repeats N              samples per latency row (default 7)
  --big-repeats N          samples for the 262144 KiB row (default 5)
  --throughput-repeats N   batches of concurrent calls for the throughput row (default 5)
  --memory-repeats N       child processes for the peak-memory row (default 3)
  --tiny-batch N           calls per sample for the 8 KiB overhead row (default 200)
  --concurrency N          concurrent async calls in the throughput row (default 32)
  --only ID,ID             run only these rows (ids: see results JSON or --list)
  --libs KEY,KEY           run only these libraries (argon2-native, argon2, sodium-native, hash-wasm)
  --name NAME              write results/NAME.json and results/NAME.svg (default latest)
  --no-write               print the table only
  --list                   list the row ids and exit
  --help                   this text`;

const FULL = {
  repeats: 7,
  bigRepeats: 5,
  throughputRepeats: 5,
  memoryRepeats: 3,
  tinyBatch: 200,
  concurrency: 32,
  name: 'latest',
};

const QUICK = {
  repeats: 1,
  bigRepeats: 1,
  throughputRepeats: 1,
  memoryRepeats: 1,
  tinyBatch: 10,
  name: 'quick',
};

// flag -> [settings key, parser]
const VALUE_FLAGS = {
  '--repeats': ['repeats', positiveInt],
  '--big-repeats': ['bigRepeats', positiveInt],
  '--throughput-repeats': ['throughputRepeats', positiveInt],
  '--memory-repeats': ['memoryRepeats', positiveInt],
  '--tiny-batch': ['tinyBatch', positiveInt],
  '--concurrency': ['concurrency', positiveInt],
  '--only': ['only', list],
  '--libs': ['libs', list],
  '--name': ['name', fileName],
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
  const quick = argv.includes('--quick');
  const settings = { ...FULL, ...(quick ? QUICK : {}), quick, write: true, only: null, libs: null };
  for (let i = 0; i < argv.length; i++) {
    const [flag, inline] = argv[i].split(/=(.*)/s, 2);
    if (flag === '--quick') continue;
    if (flag === '--help' || flag === '-h') return { help: USAGE };
    if (flag === '--list') return { listRows: true };
    if (flag === '--no-write') {
      settings.write = false;
      continue;
    }
    const definition = VALUE_FLAGS[flag];
    if (!definition) throw new Error(`unknown flag ${argv[i]}\n\n${USAGE}`);
    const value = inline !== undefined ? inline : argv[++i];
    if (value === undefined) throw new Error(`${flag} needs a value`);
    settings[definition[0]] = definition[1](value, flag);
  }
  return settings;
}

module.exports = { parseArgs, USAGE };
