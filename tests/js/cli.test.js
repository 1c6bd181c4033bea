'use strict';
// The fast-argon2 command: passwords from standard input or a hidden
// prompt (never the arguments), flags, exit statuses and each command's help.
const test = require('node:test');
const assert = require('node:assert/strict');
const { spawn, spawnSync } = require('node:child_process');
const fs = require('node:fs');
const os = require('node:os');
const path = require('node:path');
const argon2 = require('fast-argon2');
const { parseEncoded, OWASP_ROWS } = require('fast-argon2/helpers');

const cli = path.join(__dirname, '..', '..', 'lib', 'cli.js');
const CHEAP = ['--memory-cost', '64', '--time-cost', '1'];

// A timeout, so that a read that blocks fails the test instead of hanging it.
function run(args, input = '', nodeArgs = []) {
  const result = spawnSync(process.execPath, [...nodeArgs, cli, ...args], { input, encoding: 'utf8', timeout: 20000 });
  return { status: result.status, stdout: result.stdout, stderr: result.stderr };
}

function inTempDir(body) {
  const dir = fs.mkdtempSync(path.join(os.tmpdir(), 'fast-argon2-cli-'));
  try {
    return body(dir);
  } finally {
    fs.rmSync(dir, { recursive: true, force: true });
  }
}

test('hash reads standard input, drops one trailing newline and honours every flag', () => {
  const { status, stdout, stderr } = run(
    ['hash', '--memory-cost', '64', '--time-cost', '3', '--parallelism', '2', '--output-len', '16', '--algorithm', 'argon2i', '--argon2-version', '16'],
    'pass word\n'
  );
  assert.equal(status, 0, stderr);
  const encoded = stdout.trim();
  assert.match(encoded, /^\$argon2i\$v=16\$m=64,t=3,p=2\$[^$]{22}\$[^$]{22}$/);
  assert.equal(argon2.verifySync(encoded, 'pass word'), true);
  assert.equal(argon2.verifySync(encoded, 'pass word\n'), false);

  for (const [input, password] of [['crlf\r\n', 'crlf'], ['kept\n\n', 'kept\n'], ['no newline', 'no newline']]) {
    const out = run(['hash', ...CHEAP], input);
    assert.equal(argon2.verifySync(out.stdout.trim(), password), true, JSON.stringify(input));
  }
  const defaults = run(['hash'], 'pw').stdout.trim();
  assert.match(defaults, /^\$argon2id\$v=19\$m=19456,t=2,p=1\$/);
});

test('verify exits 0 on a match, 1 on a mismatch, 2 on an error with its message', () => {
  const encoded = argon2.hashSync('right', { memoryCost: 64, timeCost: 1 });
  const rows = [
    [[encoded], 'right\n', 0, /^match\n$/, /^$/],
    [[encoded], 'wrong\n', 1, /^mismatch\n$/, /^$/],
    [[encoded], '', 1, /^mismatch\n$/, /^$/],
    [['$argon2id$v=19$m=19456'], 'right', 2, /^$/, /^fast-argon2: Decoding failed \(InvalidArg\)\n$/],
    [[encoded.replace('$', '$x')], 'right', 2, /^$/, /Decoding failed/],
    [[encoded.replace('m=64', 'm=4')], 'right', 2, /^$/, /Memory cost is too small/],
    [[encoded, encoded], 'right', 2, /^$/, /verify takes one stored hash/],
    // with no argument, the first line of standard input is the stored hash
    [[], `${encoded}\nright\n`, 0, /^match\n$/, /^$/],
    [[], `${encoded}\r\nright`, 0, /^match\n$/, /^$/],
    [[], `${encoded}\nwrong\n`, 1, /^mismatch\n$/, /^$/],
    [[], `${encoded}\n`, 1, /^mismatch\n$/, /^$/],
    [[], encoded, 2, /^$/, /no password after the stored hash/],
    [[], '', 2, /^$/, /no password after the stored hash/],
  ];
  for (const [args, input, status, stdout, stderr] of rows) {
    const out = run(['verify', ...args], input);
    const label = `verify ${args.join(' ')} <<< ${JSON.stringify(input)}`;
    assert.equal(out.status, status, `${label}: ${out.stderr}`);
    assert.match(out.stdout, stdout, label);
    assert.match(out.stderr, stderr, label);
  }
});

test('--secret-file peppers the hash with the file\'s exact bytes; --hash-file holds the stored hash', () => {
  inTempDir((dir) => {
    const secretFile = path.join(dir, 'pepper');
    fs.writeFileSync(secretFile, 'pepper\n');
    const encoded = run(['hash', ...CHEAP, '--secret-file', secretFile], 'pw').stdout.trim();
    assert.equal(argon2.verifySync(encoded, 'pw', { secret: Buffer.from('pepper\n') }), true);
    assert.equal(run(['verify', encoded, '--secret-file', secretFile], 'pw').status, 0);
    assert.equal(run(['verify', encoded], 'pw').status, 1);
    const missing = run(['verify', encoded, '--secret-file', path.join(dir, 'absent')], 'pw');
    assert.equal(missing.status, 2);
    assert.match(missing.stderr, /cannot read --secret-file/);

    const hashFile = path.join(dir, 'stored');
    fs.writeFileSync(hashFile, `${encoded}\n`);
    assert.equal(run(['verify', '--hash-file', hashFile, '--secret-file', secretFile], 'pw').status, 0);
    assert.equal(run(['verify', '--hash-file', hashFile, '--secret-file', secretFile], 'pw2').status, 1);
    assert.equal(run(['verify', '--secret-file', secretFile], `${encoded}\npw\n`).status, 0);
    const both = run(['verify', encoded, '--hash-file', hashFile], 'pw');
    assert.equal(both.status, 2);
    assert.match(both.stderr, /verify takes one stored hash/);
  });
});

// Each must fail at once: a blocking open of the FIFO, or reading a device
// to its end, would run into the run() timeout.
test('--secret-file and --hash-file take regular files of at most 1 MiB, opened without blocking; an empty secret is refused', () => {
  inTempDir((dir) => {
    const fifo = path.join(dir, 'fifo');
    spawnSync('mkfifo', [fifo]);
    const big = path.join(dir, 'big');
    fs.writeFileSync(big, Buffer.alloc((1 << 20) + 1, 0x61));
    const justFits = path.join(dir, 'fits');
    fs.writeFileSync(justFits, Buffer.alloc(1 << 20, 0x61));
    const empty = path.join(dir, 'empty');
    fs.writeFileSync(empty, '');
    const encoded = argon2.hashSync('pw', { memoryCost: 64, timeCost: 1 });
    const rows = [
      [['hash', ...CHEAP, '--secret-file', fifo], /--secret-file must be a regular file; .*fifo is a FIFO/],
      [['hash', ...CHEAP, '--secret-file', dir], /--secret-file must be a regular file; .* is a directory/],
      [['hash', ...CHEAP, '--secret-file', '/dev/zero'], /--secret-file must be a regular file; \/dev\/zero is a character device/],
      [['hash', ...CHEAP, '--secret-file', big], /--secret-file is larger than 1 MiB/],
      [['hash', ...CHEAP, '--secret-file', empty], /--secret-file .*empty is empty: a 0-byte secret is no secret/],
      [['verify', encoded, '--secret-file', empty], /--secret-file .*empty is empty/],
      [['verify', encoded, '--secret-file', fifo], /--secret-file must be a regular file/],
      [['verify', '--hash-file', fifo], /--hash-file must be a regular file; .*fifo is a FIFO/],
      [['verify', '--hash-file', big], /--hash-file is larger than 1 MiB/],
    ];
    // Windows has no FIFO in the file system and no /dev/zero.
    const here = process.platform === 'win32' ? rows.filter(([args]) => !args.includes(fifo) && !args.includes('/dev/zero')) : rows;
    for (const [args, stderr] of here) {
      const out = run(args, 'pw');
      assert.equal(out.status, 2, `${args.join(' ')}: ${out.stderr}`);
      assert.match(out.stderr, stderr, args.join(' '));
    }
    const fitted = run(['hash', ...CHEAP, '--secret-file', justFits], 'pw');
    assert.equal(argon2.verifySync(fitted.stdout.trim(), 'pw', { secret: Buffer.alloc(1 << 20, 0x61) }), true, fitted.stderr);
  });
});

test('standard input is read up to 1 MiB; more is an error that exits 2', () => {
  const password = Buffer.alloc(1 << 20, 0x70);
  const fits = run(['hash', ...CHEAP], password);
  assert.equal(fits.status, 0, fits.stderr);
  assert.equal(argon2.verifySync(fits.stdout.trim(), password), true);
  for (const args of [['hash', ...CHEAP], ['verify', fits.stdout.trim()], ['verify']]) {
    const out = run(args, Buffer.concat([password, Buffer.from('\n')]));
    assert.equal(out.status, 2, args.join(' '));
    assert.match(out.stderr, /^fast-argon2: standard input is larger than 1 MiB\n$/, args.join(' '));
    assert.equal(out.stdout, '');
  }
});

test('verify refuses stored hashes above the guard\'s limits; flags raise them', () => {
  const salt = 'c2FsdHNhbHRzYWx0';
  const tag = Buffer.alloc(32).toString('base64').replace(/=+$/, '');
  const at = (m, t, p) => `$argon2id$v=19$m=${m},t=${t},p=${p}$${salt}$${tag}`;
  const rows = [
    // [stored, flags, stderr]: each refused before any memory is taken
    [at(4194304, 1, 1), [], /needs memoryCost 4194304, above maxMemoryCost 262144 \(InvalidArg\); --max-memory-cost raises the limit/],
    [at(64, 100000, 1), [], /needs timeCost 100000, above maxTimeCost 16 .*--max-time-cost raises/],
    [at(64, 100000, 1), ['--max-time-cost', '99999'], /above maxTimeCost 99999 .*--max-time-cost/],
    [at(1024, 1, 64), [], /needs parallelism 64, above maxParallelism 16 .*--max-parallelism/],
    [`${at(64, 1, 1)}${'A'.repeat(1000)}`, [], /above maxEncodedLength 1024 .*--max-encoded-length/],
    [at(64, 1, 1), ['--max-time-cost', 'lots'], /--max-time-cost takes a whole number, got "lots"/],
  ];
  for (const [stored, flags, stderr] of rows) {
    const out = run(['verify', ...flags], `${stored}\npw\n`);
    assert.equal(out.status, 2, `${flags.join(' ')}: ${out.stderr}`);
    assert.match(out.stderr, stderr);
  }
  const encoded = argon2.hashSync('pw', { memoryCost: 64, timeCost: 17, outputLen: 129 });
  assert.equal(run(['verify', encoded], 'pw').status, 2);
  const raised = run(['verify', encoded, '--max-time-cost', '17', '--max-output-len', '129'], 'pw');
  assert.equal(raised.status, 0, raised.stderr);
});

test('the password and the secret are zeroed once the add-on is done with them', () => {
  const probe = ['-r', path.join(__dirname, 'support', 'cli-wipe-probe.js')];
  const report = (out) => JSON.parse(out.stderr.match(/^wipe-probe (.*)$/m)[1]);
  inTempDir((dir) => {
    const secretFile = path.join(dir, 'pepper');
    fs.writeFileSync(secretFile, 'pepper');
    const hashed = run(['hash', ...CHEAP, '--secret-file', secretFile], 'pw\n', probe);
    assert.equal(hashed.status, 0, hashed.stderr);
    const encoded = hashed.stdout.trim();
    for (const [args, input] of [
      [['hash', ...CHEAP, '--secret-file', secretFile], 'pw\n'],
      [['verify', encoded, '--secret-file', secretFile], 'pw\n'],
      [['verify', '--secret-file', secretFile], `${encoded}\npw\n`],
    ]) {
      const out = run(args, input, probe);
      assert.equal(out.status, 0, out.stderr);
      assert.deepEqual(report(out), [
        { what: 'password', length: 2, zero: true },
        { what: 'secret', length: 6, zero: true },
      ], args.join(' '));
    }
  });
});

test('--version prints the package version; hash names the Argon2 version --argon2-version', () => {
  const { version } = require('../../package.json');
  const out = run(['--version']);
  assert.equal(out.status, 0);
  assert.equal(out.stdout, `${version}\n`);
  const old = run(['hash', ...CHEAP, '--version', '16'], 'pw');
  assert.equal(old.status, 2);
  assert.match(old.stderr, /hash takes the Argon2 version as --argon2-version 16\|19/);
  assert.match(run(['hash', ...CHEAP, '--argon2-version', '16'], 'pw').stdout, /^\$argon2id\$v=16\$/);
});

// [argv, stdin, exit status, first line]: the first line of standard output
// for 0 and 1, of standard error for 2 (standard output then holds no hash).
test('the command line\'s cases: argv and standard input to exit status and first line', () => {
  const { version } = require('../../package.json');
  const ofEmpty = argon2.hashSync('', { memoryCost: 64, timeCost: 1 });
  const ofNewline = argon2.hashSync('pw\n', { memoryCost: 64, timeCost: 1 });
  const unknown = (flag, meant, command) =>
    new RegExp(`^fast-argon2: unknown option ${flag}${meant ? ` \\(did you mean ${meant}\\?\\)` : ''}; "fast-argon2 ${command} --help" lists the flags$`);
  const rows = [
    [['-v'], '', 0, new RegExp(`^${version.replace(/\./g, '\\.')}$`)],
    [['--version'], '', 0, new RegExp(`^${version.replace(/\./g, '\\.')}$`)],
    // The empty password: hashed (with a warning) as the library hashes it, and verified.
    [['hash', ...CHEAP], '', 0, /^\$argon2id\$v=19\$m=64,t=1,p=1\$/],
    [['hash', ...CHEAP], '\n', 0, /^\$argon2id\$/],
    [['verify', ofEmpty], '', 0, /^match$/],
    [['verify', ofEmpty], '\r\n', 0, /^match$/],
    [['verify', ofEmpty], 'x', 1, /^mismatch$/],
    [['verify'], `${ofEmpty}\n`, 0, /^match$/],
    // One trailing newline, \n or \r\n, is dropped: a password ending in one needs another.
    [['verify', ofNewline], 'pw\n', 1, /^mismatch$/],
    [['verify', ofNewline], 'pw\n\n', 0, /^match$/],
    [['verify', ofNewline], 'pw\n\r\n', 0, /^match$/],
    [['verify'], `${ofNewline}\r\npw\n\n`, 0, /^match$/],
    // A misspelt flag is named, with the one it most likely meant.
    [['hash', '--memroy-cost', '64'], 'pw', 2, unknown('--memroy-cost', '--memory-cost', 'hash')],
    [['hash', '--memory', '64'], 'pw', 2, unknown('--memory', '--memory-cost', 'hash')],
    [['hash', '--Time-Cost=2'], 'pw', 2, unknown('--Time-Cost', '--time-cost', 'hash')],
    [['hash', '-x'], 'pw', 2, unknown('-x', '', 'hash')],
    [['hash', '-v'], 'pw', 2, unknown('-v', '', 'hash')],
    [['verify', ofEmpty, '--max-memorycost', '5'], '', 2, unknown('--max-memorycost', '--max-memory-cost', 'verify')],
    [['calibrate', '--target-ms', '5', '--sample', '1'], '', 2, unknown('--sample', '--samples', 'calibrate')],
    [['info', '--jsno'], '', 2, unknown('--jsno', '--json', 'info')],
    [['bench', '--owm'], '', 2, unknown('--owm', '--own', 'bench')],
    // A value after "--" or "=" is the flag's, whatever it starts with.
    [['hash', '--time-cost', '-1'], 'pw', 2, /^fast-argon2: --time-cost takes a whole number, got "-1"$/],
    [['hash', '--memory-cost=-64'], 'pw', 2, /^fast-argon2: --memory-cost takes a whole number, got "-64"$/],
    [['hash', '--memory-cost'], 'pw', 2, /^fast-argon2: Option '--memory-cost <value>' argument missing$/],
    [['hash', ...CHEAP, '--', '--memory-cost'], 'pw', 2, /never taken from the command line/],
    [['calibrate', '--target-ms', '5', '--argon2-version', '15'], '', 2, /^fast-argon2: --argon2-version takes one of 16, 19, got "15"$/],
    [['calibrate', '--target-ms', '5', '--max-time-cost', '0'], '', 2, /^fast-argon2: maxTimeCost must be a whole number of at least 1, got 0 \(InvalidArg\)$/],
    [['hash', 'hunter2'], 'hunter2', 2, /never taken from the command line/],
    [['hash', '--memory-cost', 'lots'], 'pw', 2, /--memory-cost takes a whole number, got "lots"/],
    [['hash', '--algorithm', 'argon2x'], 'pw', 2, /--algorithm takes one of argon2d, argon2i, argon2id/],
    [['hash', '--argon2-version', '1'], 'pw', 2, /--argon2-version takes one of 16, 19/],
    [['hash', '--memory-cost', '4'], 'pw', 2, /Memory cost is too small \(InvalidArg\)/],
    [['calibrate'], '', 2, /needs --target-ms/],
    [['calibrate', '--target-ms', '0'], '', 2, /needs --target-ms/],
    [['calibrate', '--target-ms', '40', '--samples', '0'], '', 2, /samples must be a whole number of at least 1, got 0 \(InvalidArg\)/],
    [['frobnicate'], '', 2, /^fast-argon2: unknown command "frobnicate"$/],
    ...['constructor', 'toString', '__proto__', 'hasOwnProperty'].map((name) => [[name], '', 2, new RegExp(`^fast-argon2: unknown command "${name}"$`)]),
    [[], '', 2, /^fast-argon2: no command given$/],
  ];
  for (const [args, input, status, firstLine] of rows) {
    const out = run(args, input);
    const label = `${args.join(' ')} <<< ${JSON.stringify(input)}: ${out.stderr}`;
    assert.equal(out.status, status, label);
    assert.match((status === 2 ? out.stderr : out.stdout).split('\n')[0], firstLine, label);
    if (status === 2) assert.equal(out.stdout, '', label);
  }
  // The empty password is hashed as the library hashes it, and said.
  const empty = run(['hash', ...CHEAP], '');
  assert.equal(argon2.verifySync(empty.stdout.trim(), ''), true);
  assert.equal(empty.stderr, 'fast-argon2: warning: the password is empty\n');
});

test('--help describes each command and its flags', () => {
  const rows = [
    [['--help'], 'usage: fast-argon2 <command>', ['hash', 'verify [<encoded>]', 'calibrate', 'bench', '--version']],
    [['help', 'verify'], 'usage: fast-argon2 verify', ['--secret-file', 'Exit']],
    [['hash', '--help'], 'usage: fast-argon2 hash', ['--memory-cost', '--time-cost', '--parallelism', '--output-len', '--algorithm', '--argon2-version 16|19', '--secret-file']],
    [['verify', '-h'], 'usage: fast-argon2 verify', ['--secret-file', '--hash-file', '--max-memory-cost', '--max-time-cost', '--max-parallelism', '--max-output-len', '--max-encoded-length', '0 when it matches, 1 when it does not, 2 on an error']],
    [['calibrate', '--help'], 'usage: fast-argon2 calibrate', ['--target-ms', '--max-memory-cost', '--max-time-cost', '--argon2-version 16|19', 'OWASP']],
    [['bench', '--help'], 'usage: fast-argon2 bench', ['bench/run.js --quick', '--own']],
    [['info', '--help'], 'usage: fast-argon2 info', ['--json', '--memory-cost', '--parallelism', 'UV_THREADPOOL_SIZE', 'cgroup']],
    [['hash', '--help'], 'usage: fast-argon2 hash', ['"\\n"\nor "\\r\\n", is dropped', 'empty password']],
    [['verify', '--help'], 'usage: fast-argon2 verify', ['("\\n" or "\\r\\n") is dropped', 'reads as a mismatch']],
  ];
  for (const [args, head, mentions] of rows) {
    const out = run(args);
    assert.equal(out.status, 0, args.join(' '));
    assert.ok(out.stdout.startsWith(head), out.stdout);
    for (const word of mentions) assert.ok(out.stdout.includes(word), `${args.join(' ')} mentions ${word}`);
  }
  // An example to copy is one line, its escapes as the shell needs them.
  assert.match(run(['verify', '--help']).stdout, /^ {7}printf '%s\\n%s\\n' "\$HASH" "\$PASSWORD" \| fast-argon2 verify \[flags\]$/m);
  // Help on a name that is no command is the general help.
  for (const name of ['toString', 'constructor', '__proto__']) {
    const out = run(['help', name]);
    assert.equal(out.status, 0);
    assert.ok(out.stdout.startsWith('usage: fast-argon2 <command>'), `help ${name}: ${out.stdout}`);
  }
});

// Runs the command with its standard output on `stdout` (a file descriptor,
// or 'closed': a pipe whose reader is gone before anything is written).
function runWithOutput(args, input, stdout) {
  return new Promise((resolve) => {
    const child = spawn(process.execPath, [cli, ...args], { stdio: ['pipe', stdout === 'closed' ? 'pipe' : stdout, 'pipe'] });
    if (stdout === 'closed') child.stdout.destroy();
    let stderr = '';
    child.stderr.on('data', (chunk) => (stderr += chunk));
    child.on('close', (status) => resolve({ status, stderr }));
    child.stdin.end(input);
  });
}

const noOutputErrors = process.platform === 'win32' && 'a closed pipe and /dev/full: made on Linux';
test('standard output that cannot be written is exit 2 with one line, whatever the command would have said', { skip: noOutputErrors }, async () => {
  const stored = argon2.hashSync('pw', { memoryCost: 64, timeCost: 1 });
  const commands = [
    [['hash', ...CHEAP], 'pw'],
    [['verify', stored], 'pw'], // a match, exit 0 otherwise
    [['verify', stored], 'wrong'], // a mismatch, exit 1 otherwise
    [['--help'], ''],
    [['--version'], ''],
  ];
  const full = fs.existsSync('/dev/full') ? fs.openSync('/dev/full', 'w') : null;
  try {
    for (const [target, code] of [['closed', 'EPIPE'], ...(full === null ? [] : [[full, 'ENOSPC']])]) {
      for (const [args, input] of commands) {
        const label = `${args[0]} ${input} to ${code}`;
        const out = await runWithOutput(args, input, target);
        assert.equal(out.status, 2, `${label}: ${out.stderr}`);
        assert.equal(out.stderr, `fast-argon2: cannot write standard output (${code})\n`, label);
      }
    }
  } finally {
    if (full !== null) fs.closeSync(full);
  }
});

test('info prints what helpers.info() reads, and --json is that object', () => {
  const env = { ...process.env, UV_THREADPOOL_SIZE: '7' };
  const json = spawnSync(process.execPath, [cli, 'info', '--json'], { encoding: 'utf8', env });
  assert.equal(json.status, 0, json.stderr);
  const seen = JSON.parse(json.stdout);
  assert.deepEqual(seen.workerPool, { ...seen.workerPool, size: 7, from: 'UV_THREADPOOL_SIZE' });
  const text = spawnSync(process.execPath, [cli, 'info'], { encoding: 'utf8', env });
  assert.equal(text.status, 0, text.stderr);
  for (const line of [
    `kernel:      ${seen.kernel.name ?? 'unknown'}`,
    `processors:  ${seen.processors.available} available`,
    'worker pool: 7 threads (UV_THREADPOOL_SIZE)',
    `UV_THREADPOOL_SIZE=${seen.workerPool.suggested} node app.js`,
  ]) {
    assert.ok(text.stdout.includes(line), `${line}\n${text.stdout}`);
  }
});

test('calibrate prints options at or above the OWASP minimum, flags that hash accepts, and a sample hash', () => {
  const out = run(['calibrate', '--target-ms', '40', '--samples', '1', '--max-memory-cost', '65536', '--argon2-version', '16']);
  assert.equal(out.status, 0, out.stderr);
  const field = (name) => out.stdout.match(new RegExp(`^${name}:\\s+(.*)$`, 'm'))[1];
  const options = JSON.parse(field('options'));
  assert.ok(OWASP_ROWS.some(([m, t]) => options.memoryCost >= m && options.timeCost >= t), field('options'));
  assert.ok(options.memoryCost <= 65536);
  assert.equal(options.version, argon2.Version.V0x10);
  assert.match(field('flags'), / --argon2-version 16$/);

  const sample = field('sample hash');
  assert.equal(argon2.verifySync(sample, 'sample password'), true);
  const { saltLength, outputLen, ...sampleParams } = parseEncoded(sample);
  assert.deepEqual(sampleParams, options);

  const again = run(['hash', ...field('flags').split(' ')], 'pw');
  assert.equal(again.status, 0, again.stderr);
  assert.deepEqual({ ...parseEncoded(again.stdout.trim()), saltLength, outputLen }, parseEncoded(sample));
});

const emulated = process.env.FAST_ARGON2_EMULATED;
test('bench --own times this package alone', {
  skip: emulated && `the pool timing runs three processes of 64 hashes each, too slow under ${emulated}`,
}, () => {
  // bench and info advise one size, for the cost asked, by one rule
  const cost = ['--memory-cost', '32768'];
  const out = run(['bench', '--own', ...cost]);
  assert.equal(out.status, 0, out.stderr);
  for (const row of ['hashSync, defaults', 'verifySync, defaults', 'hash, 8 at once']) {
    assert.match(out.stdout, new RegExp(`${row}.*\\d+\\.\\d\\n`), row);
  }
  assert.match(out.stdout, /UV_THREADPOOL_SIZE=4 \(default\b.*\s\d+\n/);
  assert.match(out.stdout, /UV_THREADPOOL_SIZE=8\b.*\s+\d+\n/);
  const { workerPool } = JSON.parse(run(['info', '--json', ...cost]).stdout);
  assert.match(out.stdout, /^worker pool, 32 hashes at once of 32768 KiB/m);
  assert.match(out.stdout, new RegExp(`^sizing: UV_THREADPOOL_SIZE=${workerPool.suggested} for hashes of 32768 KiB and 1 lane: `, 'm'));
  assert.match(out.stdout, new RegExp(`UV_THREADPOOL_SIZE=${workerPool.suggested} \\([^)]*suggested\\)`));
});

// A terminal: `script` gives the command a pseudo-terminal, so it prompts.
// Each answer is typed only once its prompt is up, as a person would.
function inTerminal(args, answers) {
  return new Promise((resolve, reject) => {
    const command = [process.execPath, cli, ...args].map((a) => `'${a}'`).join(' ');
    const child = spawn('script', ['-qfec', command, '/dev/null'], { stdio: ['pipe', 'pipe', 'pipe'] });
    let screen = '';
    const pending = [...answers];
    const timer = setTimeout(() => child.kill(), 20000);
    child.stdout.on('data', (chunk) => {
      screen += chunk;
      if (pending.length > 0 && screen.trimEnd().endsWith(pending[0][0])) child.stdin.write(pending.shift()[1]);
    });
    child.on('error', reject);
    child.on('close', (status) => {
      clearTimeout(timer);
      resolve({ status, screen });
    });
  });
}

const hasScript = spawnSync('script', ['--version']).status === 0;

const noTerminal =
  process.platform === 'win32' ? 'pseudo-terminals come from script(1), which Windows lacks' : !hasScript && 'no `script` command';

test('on a terminal the password is prompted for without echo', { skip: noTerminal }, async () => {
  const hashed = await inTerminal(['hash', ...CHEAP], [['Password:', 'tty secret\r'], ['Retype password:', 'tty secret\r']]);
  assert.equal(hashed.status, 0, hashed.screen);
  assert.ok(!hashed.screen.includes('tty secret'), `the password was echoed:\n${hashed.screen}`);
  const encoded = hashed.screen.match(/\$argon2id\$\S+/)[0];
  assert.equal(argon2.verifySync(encoded, 'tty secret'), true);

  const typo = await inTerminal(['hash', ...CHEAP], [['Password:', 'one\r'], ['Retype password:', 'two\r']]);
  assert.equal(typo.status, 2);
  assert.match(typo.screen, /the passwords do not match/);

  // backspace edits what was typed, and verify asks only once
  const verified = await inTerminal(['verify', encoded], [['Password:', 'tty secreX\x7ft\r']]);
  assert.equal(verified.status, 0, verified.screen);
  assert.match(verified.screen, /match/);
});
