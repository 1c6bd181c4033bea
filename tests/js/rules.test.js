'use strict';
// lib/rules.json is the one source of the defaults, the limits, the option
// keys and the variant names: the add-on (through the generated
// src/core/rules.h) and the JavaScript read it; what is left as prose (the
// declarations' doc comments, the options table of docs/api.md and the
// README's summary of it) must say the same.
const test = require('node:test');
const assert = require('node:assert/strict');
const fs = require('node:fs');
const path = require('node:path');
const rules = require('../../lib/rules.json');
const { addon } = require('./support/addon');
const { userDocs } = require('../../scripts/ci/readme-samples.js');

const root = path.join(__dirname, '..', '..');
const read = (file) => fs.readFileSync(path.join(root, file), 'utf8');
const { defaults, limits } = rules;

// "argon2id" -> "Argon2id", 19 -> "V0x13": the exported members' names.
const algorithmName = `Algorithm.${rules.defaultAlgorithm[0].toUpperCase()}${rules.defaultAlgorithm.slice(1)}`;
const versionName = `Version.V0x${rules.defaultVersion.toString(16)}`;

// What the docs must say about each key: [key, default, a limit the text states].
const KEY_FACTS = [
  ['memoryCost', String(defaults.memoryCost), `at least ${limits.minMemoryCost} and at least ${limits.minMemoryCost} ×`],
  ['timeCost', String(defaults.timeCost), 'at least 1'],
  ['outputLen', String(defaults.outputLen), `at least ${limits.minOutputLen}`],
  ['parallelism', String(defaults.parallelism), `1 to ${limits.maxLanes}`],
  ['algorithm', algorithmName, null],
  ['version', versionName, null],
  ['salt', null, `at least ${limits.minSaltLen} bytes`],
];

// "$argon2id$v=19$m=19456,t=2,p=1": what a hash with the defaults starts with.
const defaultPrefix = `$${rules.defaultAlgorithm}$v=${rules.defaultVersion}$m=${defaults.memoryCost},t=${defaults.timeCost},p=${defaults.parallelism}`;

test('the add-on hashes with the rules\' defaults and names them by the rules\' variant names', () => {
  const salt = Buffer.alloc(limits.minSaltLen, 1);
  const encoded = addon.hashSync('pw', { salt });
  assert.equal(encoded.slice(0, encoded.lastIndexOf('$', encoded.lastIndexOf('$') - 1)), defaultPrefix);
  assert.equal(addon.hashRawSync('pw', { salt, memoryCost: 8, timeCost: 1 }).length, defaults.outputLen);
  for (const [member, name] of rules.variants.entries()) {
    assert.ok(addon.hashSync('pw', { salt, memoryCost: 8, timeCost: 1, algorithm: member }).startsWith(`$${name}$`), name);
  }
  for (const [member, number] of rules.versions.entries()) {
    assert.ok(addon.hashSync('pw', { salt, memoryCost: 8, timeCost: 1, version: member }).includes(`$v=${number}$`), number);
  }
  // The limits are the add-on's: one below each is refused.
  const below = [
    [{ outputLen: limits.minOutputLen - 1 }, 'Output is too short'],
    [{ memoryCost: limits.minMemoryCost - 1 }, 'Memory cost is too small'],
    [{ memoryCost: 0xffffffff, parallelism: limits.maxLanes + 1 }, 'Too many lanes'],
    [{ salt: salt.subarray(1) }, 'Salt is too short'],
  ];
  for (const [options, message] of below) {
    assert.throws(() => addon.hashRawSync('pw', { salt, memoryCost: 8, timeCost: 1, ...options }), { message });
  }
});

test('the declarations\' doc comments state the rules\' defaults and limits', () => {
  const declarations = read('lib/shared.d.ts') + read('lib/index.d.ts');
  for (const [key, value, limit] of KEY_FACTS) {
    const doc = new RegExp(`/\\*\\*([^*]|\\*(?!/))*\\*/\\s*${key}\\?:`).exec(declarations)?.[0];
    assert.ok(doc, `index.d.ts documents ${key}`);
    if (value !== null) assert.ok(doc.includes(`Default ${value}.`), `${key}: ${doc}`);
    if (limit !== null) assert.ok(doc.includes(limit), `${key}: ${doc}`);
  }
  const summary = `${rules.defaultAlgorithm[0].toUpperCase()}${rules.defaultAlgorithm.slice(1)}, version 0x${rules.defaultVersion.toString(16)}, ` +
    `${defaults.memoryCost} KiB, ${defaults.timeCost} passes, ${defaults.parallelism} lane`;
  assert.ok(declarations.replace(/\n \* /g, ' ').includes(`defaults: ${summary}, a ${defaults.outputLen}-byte tag`));
  assert.ok(declarations.includes(`("${defaultPrefix}$…")`), 'the example string of hash');
  assert.ok(read('lib/helpers.d.ts').includes(`The add-on's defaults (${summary}, ${defaults.outputLen} bytes)`));
});

test('the API page\'s options table states the rules\' defaults and limits', () => {
  const section = read('docs/api.md').split('\n### Options\n')[1];
  const table = section.slice(section.indexOf('\n|'), section.indexOf('\n\n', section.indexOf('\n|')));
  const rows = new Map(
    table
      .split('\n')
      .filter((line) => line.startsWith('| `'))
      .map((line) => line.split(' | '))
      .map(([key, , value, notes]) => [key.slice(3, -1), { value, notes }]),
  );
  for (const [key, value, limit] of KEY_FACTS) {
    const row = rows.get(key);
    assert.ok(row, `docs/api.md has a row for ${key}`);
    if (value !== null) assert.ok(row.value.startsWith(`\`${value}\``), `${key}: ${row.value}`);
    if (limit !== null) assert.ok(row.notes.includes(limit.replace(' ×', ' × `parallelism`')), `${key}: ${row.notes}`);
  }
  const summary = read('README.md').split('\n## API\n')[1].replace(/\s+/g, ' ');
  const { memoryCost, timeCost, parallelism, outputLen } = defaults;
  for (const said of [`\`memoryCost\` (KiB, default ${memoryCost})`, `\`timeCost\` (${timeCost})`, `\`parallelism\` (${parallelism})`, `\`outputLen\` (${outputLen} bytes)`]) {
    assert.ok(summary.includes(said), `the README's API section says ${said}`);
  }
});

test('the guard\'s and calibration\'s default limits are the rules\' in the helpers, their declarations and their page', () => {
  const { GUARD_DEFAULTS } = require('fast-argon2/helpers');
  const { guard } = rules;
  assert.deepEqual({ ...GUARD_DEFAULTS }, guard);

  const declarations = read('lib/helpers.d.ts');
  const docOf = (iface, key) => {
    const body = declarations.slice(declarations.indexOf(`export interface ${iface} `));
    return new RegExp(`/\\*\\*([^*]|\\*(?!/))*\\*/\\s*${key}\\?:`).exec(body)?.[0] ?? '';
  };
  for (const [key, value] of Object.entries(guard)) assert.match(docOf('GuardOptions', key), new RegExp(`Default ${value}\\b`), key);
  // calibrate's caps are the guard's, so what it chooses the guard's defaults admit
  assert.match(docOf('CalibrateOptions', 'maxMemoryCost'), new RegExp(`Default ${guard.maxMemoryCost}\\b`));
  assert.match(docOf('CalibrateOptions', 'maxTimeCost'), new RegExp(`Default ${guard.maxTimeCost}\\b`));
  assert.ok(declarations.includes(`/** ${guard.maxMemoryCost} KiB, ${guard.maxTimeCost} passes, ${guard.maxParallelism} lanes, ` +
    `a ${guard.maxOutputLen}-byte tag and a ${guard.maxEncodedLength}-byte string. */`), 'GUARD_DEFAULTS\' summary');

  const page = read('docs/helpers.md');
  for (const [key, value] of Object.entries(guard)) assert.match(page, new RegExp(`^\\| \`${key}\` \\| ${value}\\b`, 'm'), key);
  assert.ok(page.includes(`once memory reaches \`maxMemoryCost\` (default ${guard.maxMemoryCost} KiB)`), 'calibrate\'s default memory');
  assert.ok(page.includes(`up to \`maxTimeCost\` (default ${guard.maxTimeCost})`), 'calibrate\'s default passes');
});

test('the bound on waiting for memory is the rules\' in info(), the declarations, the README and docs/', () => {
  const { maxMemoryWaitMs } = rules.limits;
  const { info } = require('fast-argon2/helpers');
  assert.equal(info().workerPool.memoryWaitMs, maxMemoryWaitMs);
  assert.ok(read('lib/helpers.d.ts').includes(`at most \`memoryWaitMs\` (${maxMemoryWaitMs})`));
  assert.ok(read('docs/api.md').includes(`at most ${maxMemoryWaitMs} ms (\`limits.maxMemoryWaitMs\``), 'waiting for memory');
  assert.match(read('SECURITY.md'), new RegExp(`after at\\s+most ${maxMemoryWaitMs} ms of waiting`), 'SECURITY.md');
  const pages = userDocs(root).map((page) => fs.readFileSync(page, 'utf8'));
  const lines = pages.flatMap((text) => text.split('\n')).filter((l) => l.includes('Memory allocation error') && l.includes('waiting'));
  assert.ok(lines.length > 0, 'the errors table says how long a call waits');
  for (const line of lines) assert.ok(line.includes(`${maxMemoryWaitMs} ms`), line);
});
