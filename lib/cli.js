#!/usr/bin/env node
'use strict';
// argon2-native command line: hash, verify, calibrate, bench. Passwords come
// from standard input or a prompt without echo, never from the arguments,
// which other users can read in the process list and the shell history.
const fs = require('node:fs');
const path = require('node:path');
const { spawnSync } = require('node:child_process');
const { parseArgs } = require('node:util');

const USAGE = {
  main: `usage: argon2-native <command> [flags]

commands:
  hash                 hash a password (read from standard input or a prompt)
  verify <encoded>     check a password against a stored hash; exit 0 match, 1 mismatch, 2 error
  calibrate            find parameters that meet a latency target on this machine
  bench                a short benchmark

Run "argon2-native <command> --help" for the flags of each command.`,
  hash: `usage: argon2-native hash [flags] < password-file

Reads the password from standard input (one trailing newline is dropped), or
asks for it twice without echo when standard input is a terminal. Prints the
PHC string, e.g. $argon2id$v=19$m=19456,t=2,p=1$<salt>$<tag>.

  --memory-cost KiB        memory per hash (default 19456, at least 8 x parallelism)
  --time-cost N            passes (default 2)
  --parallelism N          lanes (default 1)
  --output-len BYTES       tag length (default 32, at least 4)
  --algorithm NAME         argon2id (default), argon2i or argon2d
  --version 16|19          Argon2 version (default 19)
  --secret-file PATH       use the file's bytes, exactly, as the secret (pepper)
  -h, --help               this text`,
  verify: `usage: argon2-native verify <encoded> [flags] < password-file

Reads the password as "hash" does and checks it against <encoded>. Exit
status 0 when it matches, 1 when it does not, 2 on an error (the message goes
to standard error).

  --secret-file PATH       the secret the hash was made with
  -h, --help               this text`,
  calibrate: `usage: argon2-native calibrate --target-ms N [flags]

Times hashes on this machine and prints the largest memory and time cost whose
hash takes at most N milliseconds, never below the OWASP minimum (Argon2id
m=19456 KiB t=2 p=1 or an equally strong row), with a sample hash.

  --target-ms N            latency target per hash (required)
  --parallelism N          lanes (default 1)
  --max-memory-cost KiB    most memory per hash (default 262144, 256 MiB)
  --algorithm NAME         argon2id (default), argon2i or argon2d
  --samples N              timed runs per candidate, median taken (default 3)
  -h, --help               this text`,
  bench: `usage: argon2-native bench [flags]

Runs "node bench/run.js --quick" when the repository's bench/ folder and its
peer libraries are installed; otherwise times this package alone.

  --own                    time this package alone even when bench/ is there
  -h, --help               this text`,
};

const ALGORITHMS = { argon2d: 0, argon2i: 1, argon2id: 2 };
const VERSIONS = { 16: 0, 19: 1 };

class UsageError extends Error {}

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

function parse(args, options, allowPositionals) {
  try {
    return parseArgs({ args, options: { help: { type: 'boolean', short: 'h' }, ...options }, allowPositionals });
  } catch (err) {
    throw new UsageError(err.message);
  }
}

function stripNewline(bytes) {
  let end = bytes.length;
  if (bytes[end - 1] === 0x0a) end -= bytes[end - 2] === 0x0d ? 2 : 1;
  return bytes.subarray(0, end);
}

async function readStdin() {
  const chunks = [];
  for await (const chunk of process.stdin) chunks.push(chunk);
  return stripNewline(Buffer.concat(chunks));
}

// Reads one line from the terminal in raw mode, so nothing is echoed.
function promptHidden(question) {
  const { stdin, stderr } = process;
  return new Promise((resolve) => {
    let typed = '';
    const finish = () => {
      stdin.setRawMode(false);
      stdin.pause();
      stdin.off('data', onData);
      stderr.write('\n');
    };
    const onData = (text) => {
      for (const ch of text) {
        if (ch === '\r' || ch === '\n' || ch === '\u0004') {
          finish();
          resolve(Buffer.from(typed, 'utf8'));
          return;
        }
        if (ch === '\u0003') {
          finish();
          process.exit(130);
        }
        if (ch === '\u007f' || ch === '\b') typed = [...typed].slice(0, -1).join('');
        else if (ch >= ' ') typed += ch;
      }
    };
    // Echo goes off before the prompt shows, so nothing typed after it is echoed.
    stdin.setEncoding('utf8');
    stdin.setRawMode(true);
    stdin.on('data', onData);
    stdin.resume();
    stderr.write(question);
  });
}

async function readPassword({ confirm }) {
  if (!process.stdin.isTTY) return readStdin();
  const password = await promptHidden('Password: ');
  if (confirm && !password.equals(await promptHidden('Retype password: '))) {
    throw new UsageError('the passwords do not match');
  }
  return password;
}

function readSecret(file) {
  if (file === undefined) return undefined;
  try {
    return fs.readFileSync(file);
  } catch (err) {
    throw new UsageError(`cannot read --secret-file: ${err.message}`);
  }
}

const argon2 = () => require('./index.js');

async function hashCommand(args) {
  const { values, positionals } = parse(
    args,
    {
      'memory-cost': { type: 'string' },
      'time-cost': { type: 'string' },
      parallelism: { type: 'string' },
      'output-len': { type: 'string' },
      algorithm: { type: 'string' },
      version: { type: 'string' },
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
    version: choice('--version', values.version, VERSIONS),
    secret: readSecret(values['secret-file']),
  };
  const password = await readPassword({ confirm: true });
  if (password.length === 0) throw new UsageError('empty password');
  process.stdout.write(`${argon2().hashSync(password, options)}\n`);
  return 0;
}

async function verifyCommand(args) {
  const { values, positionals } = parse(args, { 'secret-file': { type: 'string' } }, true);
  if (values.help) return usage('verify');
  if (positionals.length !== 1) throw new UsageError('verify takes exactly one argument, the encoded hash');
  const secret = readSecret(values['secret-file']);
  const password = await readPassword({ confirm: false });
  const matches = argon2().verifySync(positionals[0], password, { secret });
  process.stdout.write(matches ? 'match\n' : 'mismatch\n');
  return matches ? 0 : 1;
}

function flagsOf(options) {
  const algorithm = Object.keys(ALGORITHMS).find((name) => ALGORITHMS[name] === options.algorithm);
  const version = Object.keys(VERSIONS).find((v) => VERSIONS[v] === options.version);
  return (
    `--memory-cost ${options.memoryCost} --time-cost ${options.timeCost} ` +
    `--parallelism ${options.parallelism} --algorithm ${algorithm} --version ${version}`
  );
}

async function calibrateCommand(args) {
  const { values } = parse(args, {
    'target-ms': { type: 'string' },
    parallelism: { type: 'string' },
    'max-memory-cost': { type: 'string' },
    algorithm: { type: 'string' },
    samples: { type: 'string' },
  });
  if (values.help) return usage('calibrate');
  const targetMs = integer('--target-ms', values['target-ms']);
  if (!targetMs) throw new UsageError('calibrate needs --target-ms N with N above 0');
  const { calibrateSync } = require('./helpers.js');
  const result = calibrateSync(targetMs, {
    parallelism: integer('--parallelism', values.parallelism),
    maxMemoryCost: integer('--max-memory-cost', values['max-memory-cost']),
    algorithm: choice('--algorithm', values.algorithm, ALGORITHMS),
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
  process.stdout.write(`${lines.join('\n')}\n`);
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
  const { values } = parse(args, { own: { type: 'boolean' } });
  if (values.help) return usage('bench');
  const benchDir = path.join(__dirname, '..', 'bench');
  if (!values.own && benchPeersInstalled(benchDir)) {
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
    ['hashSync, defaults (19456 KiB, t=2, p=1)', time(() => hashSync('bench password'), 5)],
    ['verifySync, defaults', time(() => verifySync(stored, 'bench password'), 5)],
    ['hashSync, RFC 9106 second (64 MiB, t=3, p=4)', time(() => hashSync('bench password', profiles.rfc9106Second), 3)],
  ];
  const started = process.hrtime.bigint();
  await Promise.all(Array.from({ length: 8 }, () => hash('bench password')));
  const batchMs = Number(process.hrtime.bigint() - started) / 1e6;
  rows.push(['hash, 8 at once, defaults (per hash)', batchMs / 8]);
  process.stdout.write('argon2-native alone (median ms):\n');
  for (const [name, ms] of rows) process.stdout.write(`  ${name.padEnd(48)} ${ms.toFixed(1).padStart(8)}\n`);
  return 0;
}

function usage(command) {
  process.stdout.write(`${USAGE[command]}\n`);
  return 0;
}

const COMMANDS = { hash: hashCommand, verify: verifyCommand, calibrate: calibrateCommand, bench: benchCommand };

async function main(argv) {
  const [command, ...rest] = argv;
  if (command === undefined) throw new UsageError(`no command given\n\n${USAGE.main}`);
  if (command === '--help' || command === '-h' || command === 'help') {
    return usage(USAGE[rest[0]] ? rest[0] : 'main');
  }
  if (!COMMANDS[command]) throw new UsageError(`unknown command "${command}"\n\n${USAGE.main}`);
  return COMMANDS[command](rest);
}

main(process.argv.slice(2)).then(
  (status) => {
    process.exitCode = status;
  },
  (err) => {
    const code = err.code && !(err instanceof UsageError) ? ` (${err.code})` : '';
    process.stderr.write(`argon2-native: ${err.message}${code}\n`);
    process.exitCode = 2;
  }
);
