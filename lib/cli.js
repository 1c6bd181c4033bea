#!/usr/bin/env node
'use strict';
// fast-argon2 command line: hash, verify, calibrate, bench, info, and build
// (the add-on from source). Passwords come from standard input or a prompt
// without echo, never from the arguments, which other users can read in the
// process list and the shell history. Everything read is bounded, and the
// bytes of passwords and secrets are zeroed once the hash is done with them.
const fs = require('node:fs');
const path = require('node:path');
const { spawnSync } = require('node:child_process');
const { parseArgs } = require('node:util');
const rules = require('./rules.json');
const { likelyKey } = require('./likely-key.js');

const D = rules.defaults;
const G = rules.guard;
const DEFAULT_PHC = `$${rules.defaultAlgorithm}$v=${rules.defaultVersion}$m=${D.memoryCost},t=${D.timeCost},p=${D.parallelism}`;

// Standard input, a typed password, a secret file and a hash file: a
// password or a pepper is a few bytes, so anything this large is a mistake
// (a wrong file, a device) that would otherwise be read whole into memory.
const MAX_INPUT = 1 << 20;

const USAGE = {
  main: `usage: fast-argon2 <command> [flags]
       fast-argon2 -v | --version

commands:
  hash                 hash a password (read from standard input or a prompt)
  verify [<encoded>]   check a password against a stored hash; exit 0 match, 1 mismatch, 2 error
  calibrate            find parameters that meet a latency target on this machine
  bench                a short benchmark
  info                 what the add-on sees here: kernel, processors, memory limits, worker pool
  build                build the native add-on from source (where no platform package fits)

Run "fast-argon2 <command> --help" for the flags of each command.`,
  hash: `usage: fast-argon2 hash [flags] < password-file

Reads the password from standard input, at most 1 MiB, or asks for it twice
without echo when standard input is a terminal. One trailing newline, "\\n"
or "\\r\\n", is dropped from standard input, so a password that itself ends in
a newline needs one more. The empty password is hashed as the library hashes
it, with a warning. Prints the PHC string, e.g.
${DEFAULT_PHC}$<salt>$<tag>.

  --memory-cost KiB        memory per hash (default ${D.memoryCost}, at least ${rules.limits.minMemoryCost} x parallelism)
  --time-cost N            passes (default ${D.timeCost})
  --parallelism N          lanes (default ${D.parallelism})
  --output-len BYTES       tag length (default ${D.outputLen}, at least ${rules.limits.minOutputLen})
  --algorithm NAME         argon2id (default), argon2i or argon2d
  --argon2-version 16|19   Argon2 version (default ${rules.defaultVersion})
  --secret-file PATH       use the file's bytes, exactly, as the secret (pepper);
                           a regular file of at most 1 MiB
  -h, --help               this text`,
  verify: `usage: fast-argon2 verify <encoded> [flags] < password-file
       fast-argon2 verify --hash-file PATH [flags] < password-file
       printf '%s\\n%s\\n' "$HASH" "$PASSWORD" | fast-argon2 verify [flags]

Checks a password against a stored hash. The stored hash is the argument, the
contents of --hash-file, or, with neither, the first line of standard input,
the password then being the rest of it. Otherwise the password is all of
standard input, or typed once at a prompt on a terminal. As with "hash", one
trailing newline ("\\n" or "\\r\\n") is dropped from the password read from
standard input (and from the stored hash's line or file): a password that
ends in a newline reads as a mismatch unless given with one more. Exit status:
0 when it matches, 1 when it does not, 2 on an error (message on standard error).

A stored hash sets its own cost, so it is refused, before any memory is
taken, when it asks for more than these limits (raise them for hashes you
made with larger parameters):

  --hash-file PATH         read the stored hash from a file (one trailing newline dropped)
  --secret-file PATH       the secret the hash was made with
  --max-memory-cost KiB    default ${G.maxMemoryCost} (${G.maxMemoryCost / 1024} MiB)
  --max-time-cost N        default ${G.maxTimeCost}
  --max-parallelism N      default ${G.maxParallelism}
  --max-output-len BYTES   default ${G.maxOutputLen}
  --max-encoded-length N   default ${G.maxEncodedLength} (bytes of the stored hash)
  -h, --help               this text`,
  calibrate: `usage: fast-argon2 calibrate --target-ms N [flags]

Times hashes on this machine and prints the largest memory and time cost whose
hash takes at most N milliseconds, never below the OWASP minimum (Argon2id
m=19456 KiB t=2 p=1 or an equally strong row), with a sample hash. The caps
default to the limits "verify" applies, so it verifies what this chooses
with its defaults. The "flags" line printed is for "fast-argon2 hash".

  --target-ms N            latency target per hash (required)
  --parallelism N          lanes (default 1)
  --max-memory-cost KiB    most memory per hash (default ${G.maxMemoryCost}, ${G.maxMemoryCost / 1024} MiB)
  --max-time-cost N        most passes (default ${G.maxTimeCost})
  --algorithm NAME         argon2id (default), argon2i or argon2d
  --argon2-version 16|19   Argon2 version (default ${rules.defaultVersion})
  --samples N              timed runs per candidate, median taken (default 3)
  -h, --help               this text`,
  bench: `usage: fast-argon2 bench [flags]

Runs "node bench/run.js --quick" when the repository's bench/ folder and its
peer libraries are installed; otherwise times this package alone, and the
worker pool at 4, 8, as many threads as processors and the size to set, which
is the one "fast-argon2 info" gives for the same cost.

  --own                    time this package alone even when bench/ is there
  --memory-cost KiB        the memoryCost of the pool's hashes (default ${D.memoryCost}); implies --own
  -h, --help               this text`,
  build: `usage: fast-argon2 build

Builds the native add-on from the sources, which the npm package
@fast-argon2/source of the same version holds (install it first), with
cmake, a C++20 compiler and make. Names everything that is missing before
anything is built. The add-on goes to build/ inside the sources, or to the
folder FAST_ARGON2_BUILD_DIR names; require('fast-argon2') finds it there
whenever no platform package loads.

  -h, --help               this text`,
  info: `usage: fast-argon2 info [--memory-cost KiB] [--parallelism N] [--json]

Prints what the add-on sees on this machine: the block kernel it runs, the
processors it counts (affinity mask, cgroup CPU quota), the memory limits it
weighs working memory against (RAM, cgroup, RLIMIT_AS, RLIMIT_DATA) and the
room left under them now, and the size of the worker pool the asynchronous
calls run on (UV_THREADPOOL_SIZE), with the size to set for your hashes: as
many as keep the processors busy, no more than the room left holds at once.

  --memory-cost KiB        the memoryCost of your hashes (default ${D.memoryCost})
  --parallelism N          their lanes (default ${D.parallelism})
  --json                   the same as JSON (helpers.info({ memoryCost, parallelism }))
  -h, --help               this text`,
};

// flag value -> Algorithm or Version member
const ALGORITHMS = Object.fromEntries(rules.variants.map((name, member) => [name, member]));
const VERSIONS = Object.fromEntries(rules.versions.map((number, member) => [number, member]));

class UsageError extends Error {}

// Resolves once standard output has taken the text. Output that cannot be
// written (a reader that closed the pipe, a full disk) fails the command
// like any other error, so no exit status claims what was never shown.
function print(text) {
  return new Promise((resolve, reject) => {
    process.stdout.write(text, (err) => {
      if (err) reject(Object.assign(new Error('cannot write standard output'), { code: err.code ?? 'EIO' }));
      else resolve();
    });
  });
}

function integer(flag, text) {
  if (text === undefined) return undefined;
  if (!/^[0-9]+$/.test(text) || Number(text) > 4294967295) {
    throw new UsageError(`${flag} takes a whole number, got "${text}"`);
  }
  return Number(text);
}

function choice(flag, text, table) {
  if (text === undefined) return undefined;
  if (!Object.hasOwn(table, text)) {
    throw new UsageError(`${flag} takes one of ${Object.keys(table).join(', ')}, got "${text}"`);
  }
  return table[text];
}

// Flags are checked against the command's own before parseArgs reads them,
// so a misspelt one is named as such (parseArgs would speak of positionals
// and quoting), with the flag it most likely meant. A negative number after
// a flag is joined to it, so that the flag's own check refuses the number.
function checkFlags(command, args, options) {
  args = [...args];
  const unknown = (flag, known) =>
    new UsageError(`unknown option ${flag}${likelyKey(flag, known)}; "fast-argon2 ${command} --help" lists the flags`);
  const names = Object.keys(options).map((name) => `--${name}`);
  for (let i = 0; i < args.length; i++) {
    const arg = args[i];
    if (arg === '--') return args;
    if (arg.startsWith('--')) {
      const name = arg.slice(2).split('=')[0];
      if (!Object.hasOwn(options, name)) throw unknown(`--${name}`, names);
      if (options[name].type === 'string' && !arg.includes('=')) {
        if (/^-[0-9]/.test(args[i + 1] ?? '')) args.splice(i, 2, `${arg}=${args[i + 1]}`);
        else i++; // its value, whatever it starts with
      }
    } else if (arg.startsWith('-') && arg.length > 1) {
      for (const [at, letter] of [...arg.slice(1)].entries()) {
        const option = Object.values(options).find((o) => o.short === letter);
        if (!option) throw unknown(`-${letter}`, names);
        if (option.type === 'string') {
          if (at === arg.length - 2) i++;
          break;
        }
      }
    }
  }
  return args;
}

function parse(command, args, options, allowPositionals) {
  const all = { help: { type: 'boolean', short: 'h' }, ...options };
  try {
    return parseArgs({ args: checkFlags(command, args, all), options: all, allowPositionals });
  } catch (err) {
    throw new UsageError(err.message);
  }
}

function stripNewline(bytes) {
  let end = bytes.length;
  if (bytes[end - 1] === 0x0a) end -= bytes[end - 2] === 0x0d ? 2 : 1;
  return bytes.subarray(0, end);
}

const TOO_LARGE = 'larger than 1 MiB';

// All of standard input in one buffer of MAX_INPUT bytes; each chunk is
// zeroed once copied, so the only copy left is the one the caller wipes.
async function readStdin() {
  const input = Buffer.alloc(MAX_INPUT);
  let length = 0;
  try {
    for await (const chunk of process.stdin) {
      const fits = length + chunk.length <= MAX_INPUT;
      if (fits) chunk.copy(input, length);
      length += chunk.length;
      chunk.fill(0);
      if (!fits) throw new UsageError(`standard input is ${TOO_LARGE}`);
    }
  } catch (err) {
    input.fill(0);
    throw err;
  }
  return input.subarray(0, length);
}

// Reads one line from the terminal in raw mode, so nothing is echoed. The
// line is kept as bytes (a string could not be wiped); backspace drops the
// last UTF-8 character.
function promptHidden(question) {
  const { stdin, stderr } = process;
  return new Promise((resolve, reject) => {
    const typed = Buffer.alloc(MAX_INPUT);
    let length = 0;
    const finish = () => {
      stdin.setRawMode(false);
      stdin.pause();
      stdin.off('data', onData);
      stderr.write('\n');
    };
    const onData = (chunk) => {
      try {
        for (const byte of chunk) {
          if (byte === 0x0d || byte === 0x0a || byte === 0x04) {
            finish();
            resolve(typed.subarray(0, length));
            return;
          }
          if (byte === 0x03) {
            finish();
            typed.fill(0);
            process.exit(130);
          }
          if (byte === 0x7f || byte === 0x08) {
            while (length > 0 && (typed[length - 1] & 0xc0) === 0x80) length--;
            if (length > 0) length--;
            typed.fill(0, length);
          } else if (byte >= 0x20) {
            if (length === MAX_INPUT) {
              finish();
              typed.fill(0);
              reject(new UsageError(`the password is ${TOO_LARGE}`));
              return;
            }
            typed[length++] = byte;
          }
        }
      } finally {
        chunk.fill(0);
      }
    };
    // Echo goes off before the prompt shows, so nothing typed after it is echoed.
    stdin.setRawMode(true);
    stdin.on('data', onData);
    stdin.resume();
    stderr.write(question);
  });
}

async function readPassword({ confirm }) {
  if (!process.stdin.isTTY) return stripNewline(await readStdin());
  const password = await promptHidden('Password: ');
  if (confirm) {
    const again = await promptHidden('Retype password: ');
    const same = password.equals(again);
    again.fill(0);
    if (!same) {
      password.fill(0);
      throw new UsageError('the passwords do not match');
    }
  }
  return password;
}

const FILE_KINDS = [
  ['isDirectory', 'a directory'],
  ['isFIFO', 'a FIFO'],
  ['isSocket', 'a socket'],
  ['isCharacterDevice', 'a character device'],
  ['isBlockDevice', 'a block device'],
];

// A regular file's bytes, at most MAX_INPUT of them. The open does not
// block, so a FIFO with no writer (or a device) is refused at once instead
// of waiting for ever.
function readRegularFile(flag, file) {
  let fd;
  const bytes = Buffer.alloc(MAX_INPUT + 1);
  try {
    fd = fs.openSync(file, fs.constants.O_RDONLY | fs.constants.O_NONBLOCK | fs.constants.O_NOCTTY);
    const stat = fs.fstatSync(fd);
    if (!stat.isFile()) {
      const kind = FILE_KINDS.find(([test]) => stat[test]())?.[1] ?? 'not a regular file';
      throw new UsageError(`${flag} must be a regular file; ${file} is ${kind}`);
    }
    let length = 0;
    for (let n; length < bytes.length && (n = fs.readSync(fd, bytes, length, bytes.length - length, null)) > 0; ) {
      length += n;
    }
    if (length > MAX_INPUT) throw new UsageError(`${flag} is ${TOO_LARGE}`);
    return bytes.subarray(0, length);
  } catch (err) {
    bytes.fill(0);
    if (err instanceof UsageError) throw err;
    throw new UsageError(`cannot read ${flag}: ${err.message}`);
  } finally {
    if (fd !== undefined) fs.closeSync(fd);
  }
}

// An empty file would be hashed as no secret at all (Argon2 cannot tell a
// 0-byte secret from none), which a pepper that failed to deploy looks like.
function readSecret(file) {
  if (file === undefined) return undefined;
  const secret = readRegularFile('--secret-file', file);
  if (secret.length === 0) throw new UsageError(`--secret-file ${file} is empty: a 0-byte secret is no secret`);
  return secret;
}

const argon2 = () => require('./index.js');

async function hashCommand(args) {
  if (args.some((arg) => arg === '--version' || arg.startsWith('--version='))) {
    throw new UsageError('hash takes the Argon2 version as --argon2-version 16|19 (--version alone prints the package version)');
  }
  const { values, positionals } = parse(
    'hash',
    args,
    {
      'memory-cost': { type: 'string' },
      'time-cost': { type: 'string' },
      parallelism: { type: 'string' },
      'output-len': { type: 'string' },
      algorithm: { type: 'string' },
      'argon2-version': { type: 'string' },
      'secret-file': { type: 'string' },
    },
    true
  );
  if (values.help) return usage('hash');
  if (positionals.length > 0) {
    throw new UsageError(
      'the password is never taken from the command line; pipe it on standard input or type it at the prompt'
    );
  }
  const options = {
    memoryCost: integer('--memory-cost', values['memory-cost']),
    timeCost: integer('--time-cost', values['time-cost']),
    parallelism: integer('--parallelism', values.parallelism),
    outputLen: integer('--output-len', values['output-len']),
    algorithm: choice('--algorithm', values.algorithm, ALGORITHMS),
    version: choice('--argon2-version', values['argon2-version'], VERSIONS),
    secret: readSecret(values['secret-file']),
  };
  let password;
  try {
    password = await readPassword({ confirm: true });
    // The library hashes the empty password, verify checks one, and stored
    // hashes of it exist: refusing it here alone would make the command
    // disagree with both. An empty input is still more often a mistake (an
    // unset variable piped in), so it is said.
    if (password.length === 0) process.stderr.write('fast-argon2: warning: the password is empty\n');
    await print(`${argon2().hashSync(password, options)}\n`);
    return 0;
  } finally {
    password?.fill(0);
    options.secret?.fill(0);
  }
}

// The guard's limits and the verify flags that raise them.
const GUARD_FLAGS = [
  ['--max-memory-cost', 'maxMemoryCost'],
  ['--max-time-cost', 'maxTimeCost'],
  ['--max-parallelism', 'maxParallelism'],
  ['--max-output-len', 'maxOutputLen'],
  ['--max-encoded-length', 'maxEncodedLength'],
];

// The stored hash and the password: from the argument or --hash-file and
// then standard input, or both from standard input, the hash on its first line.
async function readStoredAndPassword(positionals, hashFile) {
  if (positionals.length > 1 || (positionals.length === 1 && hashFile !== undefined)) {
    throw new UsageError('verify takes one stored hash: an argument, --hash-file, or the first line of standard input');
  }
  if (positionals.length === 1) return { stored: positionals[0], password: await readPassword({ confirm: false }) };
  if (hashFile !== undefined) {
    const stored = stripNewline(readRegularFile('--hash-file', hashFile));
    return { stored, password: await readPassword({ confirm: false }) };
  }
  if (process.stdin.isTTY) {
    throw new UsageError('verify needs the stored hash: an argument, --hash-file, or the first line of standard input');
  }
  const input = await readStdin();
  const end = input.indexOf(0x0a);
  if (end < 0) {
    input.fill(0);
    throw new UsageError('standard input holds no password after the stored hash on its first line');
  }
  return { stored: stripNewline(input.subarray(0, end + 1)), password: stripNewline(input.subarray(end + 1)) };
}

async function verifyCommand(args) {
  const { values, positionals } = parse(
    'verify',
    args,
    {
      'hash-file': { type: 'string' },
      'secret-file': { type: 'string' },
      ...Object.fromEntries(GUARD_FLAGS.map(([flag]) => [flag.slice(2), { type: 'string' }])),
    },
    true
  );
  if (values.help) return usage('verify');
  const limits = Object.fromEntries(GUARD_FLAGS.map(([flag, key]) => [key, integer(flag, values[flag.slice(2)])]));
  const secret = readSecret(values['secret-file']);
  let password;
  try {
    let stored;
    ({ stored, password } = await readStoredAndPassword(positionals, values['hash-file']));
    const { verifyGuardedSync } = require('./helpers.js');
    let matches;
    try {
      matches = verifyGuardedSync(stored, password, { ...limits, secret });
    } catch (err) {
      const limit = GUARD_FLAGS.find(([, key]) => err.message.includes(`above ${key} `));
      throw limit ? new UsageError(`${err.message} (${err.code}); ${limit[0]} raises the limit`) : err;
    }
    await print(matches ? 'match\n' : 'mismatch\n');
    return matches ? 0 : 1;
  } finally {
    password?.fill(0);
    secret?.fill(0);
  }
}

function flagsOf(options) {
  const algorithm = Object.keys(ALGORITHMS).find((name) => ALGORITHMS[name] === options.algorithm);
  const version = Object.keys(VERSIONS).find((v) => VERSIONS[v] === options.version);
  return (
    `--memory-cost ${options.memoryCost} --time-cost ${options.timeCost} ` +
    `--parallelism ${options.parallelism} --algorithm ${algorithm} --argon2-version ${version}`
  );
}

async function calibrateCommand(args) {
  const { values } = parse('calibrate', args, {
    'target-ms': { type: 'string' },
    parallelism: { type: 'string' },
    'max-memory-cost': { type: 'string' },
    'max-time-cost': { type: 'string' },
    algorithm: { type: 'string' },
    'argon2-version': { type: 'string' },
    samples: { type: 'string' },
  });
  if (values.help) return usage('calibrate');
  const targetMs = integer('--target-ms', values['target-ms']);
  if (!targetMs) throw new UsageError('calibrate needs --target-ms N with N above 0');
  const { calibrateSync } = require('./helpers.js');
  const result = calibrateSync(targetMs, {
    parallelism: integer('--parallelism', values.parallelism),
    maxMemoryCost: integer('--max-memory-cost', values['max-memory-cost']),
    maxTimeCost: integer('--max-time-cost', values['max-time-cost']),
    algorithm: choice('--algorithm', values.algorithm, ALGORITHMS),
    version: choice('--argon2-version', values['argon2-version'], VERSIONS),
    samples: integer('--samples', values.samples),
  });
  const lines = [
    `target:      ${targetMs} ms`,
    `measured:    ${result.ms.toFixed(1)} ms per hash`,
    `options:     ${JSON.stringify(result.options)}`,
    `flags:       ${flagsOf(result.options)}`,
    `sample hash: ${argon2().hashSync('sample password', result.options)}`,
  ];
  if (!result.meetsTarget) {
    lines.splice(2, 0, 'note:        the OWASP minimum already takes longer than the target here; it is used anyway');
  }
  await print(`${lines.join('\n')}\n`);
  return 0;
}

// bench/ is in the repository, not in the published package; its peer
// libraries are installed by `npm install --prefix bench`.
function benchPeersInstalled(benchDir) {
  try {
    const manifest = JSON.parse(fs.readFileSync(path.join(benchDir, 'package.json'), 'utf8'));
    const dependencies = { ...manifest.dependencies, ...manifest.optionalDependencies };
    return (
      fs.existsSync(path.join(benchDir, 'run.js')) &&
      Object.keys(dependencies).every((name) => fs.existsSync(path.join(benchDir, 'node_modules', name)))
    );
  } catch {
    return false;
  }
}

async function benchCommand(args) {
  const { values } = parse('bench', args, { own: { type: 'boolean' }, 'memory-cost': { type: 'string' } });
  if (values.help) return usage('bench');
  const memoryCost = integer('--memory-cost', values['memory-cost']);
  // The size is checked before anything is timed.
  const sizing = require('./info.js').info({ memoryCost });
  const benchDir = path.join(__dirname, '..', 'bench');
  if (!values.own && memoryCost === undefined && benchPeersInstalled(benchDir)) {
    const run = spawnSync(process.execPath, [path.join(benchDir, 'run.js'), '--quick'], { stdio: 'inherit' });
    return run.status ?? 2;
  }
  const { hashSync, verifySync, hash } = argon2();
  const { profiles } = require('./helpers.js');
  const time = (fn, runs) => {
    const ms = [];
    for (let i = 0; i < runs; i++) {
      const started = process.hrtime.bigint();
      fn();
      ms.push(Number(process.hrtime.bigint() - started) / 1e6);
    }
    return ms.sort((a, b) => a - b)[Math.floor(runs / 2)];
  };
  const stored = hashSync('bench password');
  const rows = [
    [`hashSync, defaults (${D.memoryCost} KiB, t=${D.timeCost}, p=${D.parallelism})`, time(() => hashSync('bench password'), 5)],
    ['verifySync, defaults', time(() => verifySync(stored, 'bench password'), 5)],
    ['hashSync, RFC 9106 second (64 MiB, t=3, p=4)', time(() => hashSync('bench password', profiles.rfc9106Second), 3)],
  ];
  const started = process.hrtime.bigint();
  await Promise.all(Array.from({ length: 8 }, () => hash('bench password')));
  const batchMs = Number(process.hrtime.bigint() - started) / 1e6;
  rows.push(['hash, 8 at once, defaults (per hash)', batchMs / 8]);
  const table = rows.map(([name, ms]) => `  ${name.padEnd(48)} ${ms.toFixed(1).padStart(8)}\n`);
  await print(`fast-argon2 alone (median ms):\n${table.join('')}`);
  await print(poolAdvice(measurePools(sizing), sizing));
  return 0;
}

function bytesShown(bytes) {
  if (bytes === null) return 'none';
  const units = ['bytes', 'KiB', 'MiB', 'GiB', 'TiB'];
  let unit = 0;
  while (bytes >= 1024 * 10 && unit < units.length - 1) [bytes, unit] = [bytes / 1024, unit + 1];
  return `${Number.isInteger(bytes) ? bytes : bytes.toFixed(1)} ${units[unit]}`;
}

// Why the pool is sized as it is, for info and bench alike.
function poolReason({ memory, processors, workerPool: pool }) {
  const lanes = pool.parallelism === 1 ? '1 lane' : `${pool.parallelism} lanes`;
  const each = `hashes of ${pool.memoryCost} KiB and ${lanes}`;
  const room = `the room left now (${bytesShown(memory.roomBytes)})`;
  if (pool.fits === 0) {
    return `${each}: ${room} does not hold even one; lower memoryCost or raise the limit`;
  }
  const busy = Math.max(1, Math.floor(processors.available / Math.min(pool.parallelism, processors.available)));
  if (pool.limitedBy === 'memory') {
    return `${each}: ${room} holds ${pool.fits}, fewer than the ${busy} that ${processors.available} available processors keep busy`;
  }
  const holds = pool.fits === null ? 'there is no memory limit' : `${room} holds ${pool.fits}`;
  return `${each}: ${processors.available} available processors keep ${busy} busy, and ${holds}`;
}

async function infoCommand(args) {
  const { values } = parse('info', args, { json: { type: 'boolean' }, 'memory-cost': { type: 'string' }, parallelism: { type: 'string' } });
  if (values.help) return usage('info');
  const { info } = require('./info.js');
  const seen = info({
    memoryCost: integer('--memory-cost', values['memory-cost']),
    parallelism: integer('--parallelism', values.parallelism),
  });
  if (values.json) {
    await print(`${JSON.stringify(seen, null, 2)}\n`);
    return 0;
  }
  const { processors: cpu, memory, workerPool: pool } = seen;
  const lines = [
    `package:     fast-argon2 ${seen.package} on ${seen.runtime}`,
    `add-on:      ${seen.addon ?? 'not loaded'}`,
    `kernel:      ${seen.kernel.name ?? 'unknown'} (${seen.kernel.from})`,
    `processors:  ${cpu.available} available (affinity mask ${cpu.affinity}, cgroup CPU quota ${cpu.cgroupQuota ?? 'none'}); ` +
      `a hash runs min(parallelism, ${cpu.available}) threads`,
    `memory:      RAM ${bytesShown(memory.physicalBytes)}, cgroup ${bytesShown(memory.cgroupBytes)}, ` +
      `RLIMIT_AS ${bytesShown(memory.addressSpaceBytes)}, RLIMIT_DATA ${bytesShown(memory.dataBytes)}; ` +
      `working memory is weighed against ${bytesShown(memory.tightestBytes)}, ${bytesShown(memory.roomBytes)} of it left now`,
    `worker pool: ${pool.size} threads (${pool.from === 'default' ? 'the default; UV_THREADPOOL_SIZE unset' : 'UV_THREADPOOL_SIZE'}), ` +
      `so at most ${pool.size} asynchronous hashes run at once (beyond what the memory holds they wait for it, off the pool, up to ${pool.memoryWaitMs} ms)`,
    `             to size it: UV_THREADPOOL_SIZE=${pool.suggested} node app.js, for ${poolReason(seen)}`,
  ];
  await print(`${lines.join('\n')}\n`);
  return 0;
}

// Asynchronous hashes run on the Node.js worker pool, sized once per process
// by UV_THREADPOOL_SIZE: each size is timed in a process of its own.
const POOL_PROBE = `
const { hash } = require(process.argv[1]);
const options = { memoryCost: Number(process.argv[2]) };
const batch = () => Promise.all(Array.from({ length: 32 }, () => hash('bench password', options)));
batch().then(async () => {
  const started = process.hrtime.bigint();
  await batch();
  process.stdout.write(String(32 / (Number(process.hrtime.bigint() - started) / 1e9)));
});`;

function measurePools({ processors: { available }, workerPool: { suggested, memoryCost } }) {
  const sizes = [...new Set([4, 8, available, suggested])].sort((a, b) => a - b);
  return sizes.map((size) => {
    const probe = spawnSync(process.execPath, ['-e', POOL_PROBE, path.join(__dirname, 'index.js'), String(memoryCost)], {
      env: { ...process.env, UV_THREADPOOL_SIZE: String(size) },
      encoding: 'utf8',
    });
    const rate = Number(probe.stdout);
    return { size, processors: size === available, suggested: size === suggested, rate: probe.status === 0 && rate > 0 ? rate : null };
  });
}

// The size to set is the rule's (info.js poolSize), the one "info" gives;
// the rates measured beside it show what it gives here. A size the room
// cannot hold fails, as its hashes would in the service.
function poolAdvice(pools, sizing) {
  const { workerPool: pool } = sizing;
  let text = '';
  const label = (p) => {
    const notes = [p.size === 4 && 'default', p.processors && 'processors', p.suggested && 'suggested'].filter(Boolean);
    return `UV_THREADPOOL_SIZE=${p.size}${notes.length > 0 ? ` (${notes.join(', ')})` : ''}`;
  };
  text += `\nworker pool, 32 hashes at once of ${pool.memoryCost} KiB (hash/s):\n`;
  for (const p of pools) {
    text += `  ${label(p).padEnd(48)} ${p.rate === null ? 'failed'.padStart(8) : p.rate.toFixed(0).padStart(8)}\n`;
  }
  const measured = pools.filter((p) => p.rate !== null);
  const best = measured.length === 0 ? null : measured.reduce((a, b) => (b.rate > a.rate ? b : a));
  const at = pools.find((p) => p.suggested);
  const seen =
    at.rate === null
      ? 'it failed here'
      : best.size === at.size
        ? 'the most hash/s measured here'
        : `${((at.rate / best.rate) * 100).toFixed(0)}% of the most measured here (${best.size})`;
  text +=
    `sizing: UV_THREADPOOL_SIZE=${pool.suggested} for ${poolReason(sizing)}; ${seen}; ` +
    `set it before node starts (UV_THREADPOOL_SIZE=${pool.suggested} node app.js)\n`;
  return text;
}

async function usage(command) {
  await print(`${USAGE[command]}\n`);
  return 0;
}

// Runs the sources' own build script, which checks its prerequisites;
// without the sources, names them and the tools missing beside them.
async function buildCommand(args) {
  const { values } = parse('build', args, {});
  if (values.help) return usage('build');
  const native = require('./native.js');
  const { toolRequirements, missingReport } = require('./build-requirements.js');
  const [sources] = native.sourceRoots();
  if (!sources) {
    const { version } = JSON.parse(fs.readFileSync(path.join(__dirname, '..', 'package.json'), 'utf8'));
    const wanted = `${native.SOURCE_PACKAGE}@${version}`;
    const missing = [
      { what: `the sources of fast-argon2 ${version}`, npm: wanted, hint: `npm install ${wanted}, or your package manager's add` },
      ...toolRequirements().filter((r) => !r.ok()),
    ];
    process.stderr.write(`${missingReport(missing)}\n`);
    return 1;
  }
  const build = spawnSync(process.execPath, [path.join(sources, 'scripts', 'build.js')], { stdio: 'inherit' });
  if (build.status !== 0) return build.status ?? 1;
  const built = native.sourceBuildPath();
  await print(`fast-argon2: built ${built}; require('fast-argon2') loads it where no platform package does\n`);
  return 0;
}

const COMMANDS = { build: buildCommand, hash: hashCommand, verify: verifyCommand, calibrate: calibrateCommand, bench: benchCommand, info: infoCommand };

async function printVersion() {
  const { version } = JSON.parse(fs.readFileSync(path.join(__dirname, '..', 'package.json'), 'utf8'));
  await print(`${version}\n`);
  return 0;
}

async function main(argv) {
  const [command, ...rest] = argv;
  if (command === undefined) throw new UsageError(`no command given\n\n${USAGE.main}`);
  if (command === '--help' || command === '-h' || command === 'help') {
    return usage(Object.hasOwn(USAGE, rest[0]) ? rest[0] : 'main');
  }
  if (command === '--version' || command === '-v') return printVersion();
  // Own names only: "constructor" or "toString" are no commands.
  if (!Object.hasOwn(COMMANDS, command)) throw new UsageError(`unknown command "${command}"\n\n${USAGE.main}`);
  return COMMANDS[command](rest);
}

// The failed write's callback reports it; without a listener the stream's
// error event would end the process with a stack instead.
process.stdout.on('error', () => {});
process.stderr.on('error', () => {});

main(process.argv.slice(2)).then(
  (status) => {
    process.exitCode = status;
  },
  (err) => {
    const code = err.code && !(err instanceof UsageError) ? ` (${err.code})` : '';
    process.stderr.write(`fast-argon2: ${err.message}${code}\n`);
    process.exitCode = 2;
  }
);
