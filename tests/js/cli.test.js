'use strict';
// The argon2-native command: passwords from standard input or a hidden
// prompt (never the arguments), flags, exit statuses and each command's help.
const test = require('node:test');
const assert = require('node:assert/strict');
const { spawn, spawnSync } = require('node:child_process');
const fs = require('node:fs');
const os = require('node:os');
const path = require('node:path');
const argon2 = require('argon2-native');
const { parseEncoded, OWASP_ROWS } = require('argon2-native/helpers');

const cli = path.join(__dirname, '..', '..', 'lib', 'cli.js');
const CHEAP = ['--memory-cost', '64', '--time-cost', '1'];

function run(args, input = '') {
  const result = spawnSync(process.execPath, [cli, ...args], { input, encoding: 'utf8' });
  return { status: result.status, stdout: result.stdout, stderr: result.stderr };
}

test('hash reads standard input, drops one trailing newline and honours every flag', () => {
  const { status, stdout, stderr } = run(
    ['hash', '--memory-cost', '64', '--time-cost', '3', '--parallelism', '2', '--output-len', '16', '--algorithm', 'argon2i', '--version', '16'],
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
    [['$argon2id$v=19$m=19456'], 'right', 2, /^$/, /^argon2-native: Decoding failed \(InvalidArg\)\n$/],
    [[encoded.replace('$', '$x')], 'right', 2, /^$/, /Decoding failed/],
    [[encoded.replace('m=64', 'm=4')], 'right', 2, /^$/, /Memory cost is too small/],
    [[], 'right', 2, /^$/, /exactly one argument/],
    [[encoded, encoded], 'right', 2, /^$/, /exactly one argument/],
  ];
  for (const [args, input, status, stdout, stderr] of rows) {
    const out = run(['verify', ...args], input);
    const label = `verify ${args.join(' ')} <<< ${JSON.stringify(input)}`;
    assert.equal(out.status, status, `${label}: ${out.stderr}`);
    assert.match(out.stdout, stdout, label);
    assert.match(out.stderr, stderr, label);
  }
});

test('--secret-file peppers the hash with the file\'s exact bytes', () => {
  const dir = fs.mkdtempSync(path.join(os.tmpdir(), 'argon2-native-cli-'));
  try {
    const secretFile = path.join(dir, 'pepper');
    fs.writeFileSync(secretFile, 'pepper\n');
    const encoded = run(['hash', ...CHEAP, '--secret-file', secretFile], 'pw').stdout.trim();
    assert.equal(argon2.verifySync(encoded, 'pw', { secret: Buffer.from('pepper\n') }), true);
    assert.equal(run(['verify', encoded, '--secret-file', secretFile], 'pw').status, 0);
    assert.equal(run(['verify', encoded], 'pw').status, 1);
    const missing = run(['verify', encoded, '--secret-file', path.join(dir, 'absent')], 'pw');
    assert.equal(missing.status, 2);
    assert.match(missing.stderr, /cannot read --secret-file/);
  } finally {
    fs.rmSync(dir, { recursive: true, force: true });
  }
});

test('usage errors exit 2 and print no hash; the password is never an argument', () => {
  const rows = [
    [['hash', 'hunter2'], /never taken from the command line/],
    [['hash', '--memory-cost', 'lots'], /--memory-cost takes a whole number, got "lots"/],
    [['hash', '--time-cost', '-1'], /--time-cost/],
    [['hash', '--algorithm', 'argon2x'], /--algorithm takes one of argon2d, argon2i, argon2id/],
    [['hash', '--version', '1'], /--version takes one of 16, 19/],
    [['hash', '--memory', '64'], /Unknown option '--memory'/],
    [['hash', '--memory-cost', '4'], /Memory cost is too small \(InvalidArg\)/],
    [['hash', ...CHEAP], /empty password/, ''],
    [['calibrate'], /needs --target-ms/],
    [['calibrate', '--target-ms', '0'], /needs --target-ms/],
    [['frobnicate'], /unknown command "frobnicate"/],
    [[], /no command given/],
  ];
  for (const [args, stderr, input = 'hunter2'] of rows) {
    const out = run(args, input);
    assert.equal(out.status, 2, args.join(' '));
    assert.match(out.stderr, stderr, args.join(' '));
    assert.doesNotMatch(out.stdout, /\$argon2/, args.join(' '));
  }
});

test('--help describes each command and its flags', () => {
  const rows = [
    [['--help'], 'usage: argon2-native <command>', ['hash', 'verify <encoded>', 'calibrate', 'bench']],
    [['help', 'verify'], 'usage: argon2-native verify', ['--secret-file', 'Exit']],
    [['hash', '--help'], 'usage: argon2-native hash', ['--memory-cost', '--time-cost', '--parallelism', '--output-len', '--algorithm', '--version 16|19', '--secret-file']],
    [['verify', '-h'], 'usage: argon2-native verify', ['--secret-file', '0 when it matches, 1 when it does not, 2 on an error']],
    [['calibrate', '--help'], 'usage: argon2-native calibrate', ['--target-ms', '--max-memory-cost', 'OWASP']],
    [['bench', '--help'], 'usage: argon2-native bench', ['bench/run.js --quick', '--own']],
  ];
  for (const [args, head, mentions] of rows) {
    const out = run(args);
    assert.equal(out.status, 0, args.join(' '));
    assert.ok(out.stdout.startsWith(head), out.stdout);
    for (const word of mentions) assert.ok(out.stdout.includes(word), `${args.join(' ')} mentions ${word}`);
  }
});

test('calibrate prints options at or above the OWASP minimum, flags that hash accepts, and a sample hash', () => {
  const out = run(['calibrate', '--target-ms', '40', '--samples', '1', '--max-memory-cost', '65536']);
  assert.equal(out.status, 0, out.stderr);
  const field = (name) => out.stdout.match(new RegExp(`^${name}:\\s+(.*)$`, 'm'))[1];
  const options = JSON.parse(field('options'));
  assert.ok(OWASP_ROWS.some(([m, t]) => options.memoryCost >= m && options.timeCost >= t), field('options'));
  assert.ok(options.memoryCost <= 65536);

  const sample = field('sample hash');
  assert.equal(argon2.verifySync(sample, 'sample password'), true);
  const { saltLength, outputLen, ...sampleParams } = parseEncoded(sample);
  assert.deepEqual(sampleParams, options);

  const again = run(['hash', ...field('flags').split(' ')], 'pw');
  assert.equal(again.status, 0, again.stderr);
  assert.deepEqual({ ...parseEncoded(again.stdout.trim()), saltLength, outputLen }, parseEncoded(sample));
});

test('bench --own times this package alone', () => {
  const out = run(['bench', '--own']);
  assert.equal(out.status, 0, out.stderr);
  for (const row of ['hashSync, defaults', 'verifySync, defaults', 'hash, 8 at once']) {
    assert.match(out.stdout, new RegExp(`${row}.*\\d+\\.\\d\\n`), row);
  }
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
