// The guard of lib/helpers.js reads a stored string before the add-on reads
// it again to verify, with the same reader (src/core/phc_string.cc) built
// for WebAssembly (lib/core-answers.js): its limits hold only if the two
// builds read every string alike, whatever the compiler, the word size and
// the byte order. The add-on's build (run by build/phc_decode_dump, built
// with the C++ tests) and parseEncoded are compared on the fuzz corpus (the
// Base64 seeds as fields of a string), the known answers and their
// one-character edits: the same reading, or the same refusal.
const test = require('node:test');
const assert = require('node:assert/strict');
const { spawnSync } = require('node:child_process');
const fs = require('node:fs');
const path = require('node:path');
const { addonPath } = require('./support/addon');
const { parseEncoded } = require('../../lib/helpers.js');
const rules = require('../../lib/rules.json');

const root = path.join(__dirname, '..', '..');
const dumpPath = path.join(path.dirname(addonPath), process.platform === 'win32' ? 'phc_decode_dump.exe' : 'phc_decode_dump');
const skip = !fs.existsSync(dumpPath) && `no ${dumpPath} (built with the C++ tests)`;

function corpus(folder) {
  const dir = path.join(root, 'fuzz', 'corpus', folder);
  return fs.readdirSync(dir).map((name) => fs.readFileSync(path.join(dir, name)));
}

// A verify seed is the stored string, NUL, the password [, NUL, the secret].
const beforeNul = (bytes) => (bytes.includes(0) ? bytes.subarray(0, bytes.indexOf(0)) : bytes);

// Every one-character deletion, replacement and insertion at every position,
// with characters that matter to the grammar (separators, digits, Base64 and
// its neighbours, key letters, bytes outside ASCII).
const EDITS = ['', '$', ',', '=', '0', '1', '9', 'A', 'z', '+', '/', '-', '_', ' ', '\n', '\0', 'm', 't', 'p', 'v', '\xff'];
function edits(text) {
  const out = [];
  for (let i = 0; i <= text.length; i++) {
    for (const c of EDITS) {
      if (i < text.length) out.push(text.slice(0, i) + c + text.slice(i + 1));
      if (c !== '') out.push(text.slice(0, i) + c + text.slice(i));
    }
  }
  return out;
}

function addonReadings(inputs) {
  const framed = inputs.flatMap((bytes) => {
    const length = Buffer.alloc(4);
    length.writeUInt32LE(bytes.length);
    return [length, bytes];
  });
  const run = spawnSync(dumpPath, { input: Buffer.concat(framed), maxBuffer: 1 << 28, encoding: 'latin1' });
  assert.equal(run.status, 0, run.stderr);
  const lines = run.stdout.split('\n').slice(0, -1);
  assert.equal(lines.length, inputs.length);
  return lines;
}

// What the guard read, or its refusal's message.
function guardReading(bytes) {
  try {
    return parseEncoded(bytes);
  } catch (error) {
    assert.equal(error.code, 'InvalidArg');
    return error.message;
  }
}

test('the guard reads every string as the add-on does', { skip }, () => {
  const vectors = JSON.parse(fs.readFileSync(path.join(root, 'tests', 'vectors', 'argon2.json'), 'utf8')).cases;
  const texts = [...vectors.map((c) => c.encoded), ...vectors.slice(0, 12).flatMap((c) => edits(c.encoded))];
  // Each Base64 seed as the salt, the tag and a data value of a string otherwise well formed.
  const fields = corpus('base64').flatMap((b64) => {
    const field = b64.toString('latin1');
    return [`$m=8,t=1,p=1$${field}$c2FsdHNhbHQ`, `$m=8,t=1,p=1$c2FsdHNhbHQ$${field}`, `$m=8,t=1,p=1,data=${field}$c2FsdHNhbHQ$c2FsdHNhbHQ`];
  });
  const inputs = [
    ...corpus('phc_reader'),
    ...corpus('verify').map(beforeNul),
    ...[...texts, ...fields.map((rest) => `$argon2id$v=19${rest}`)].map((text) => Buffer.from(text, 'latin1')),
  ];
  const readings = addonReadings(inputs);
  const disagreements = [];
  let accepted = 0;
  inputs.forEach((bytes, i) => {
    const [verdict, ...rest] = readings[i].split(' ');
    const guard = guardReading(bytes);
    let agrees;
    if (verdict === 'ok') {
      accepted++;
      const [variant, version, m, t, p, salt, tag] = rest.map(Number);
      const expected = {
        algorithm: variant,
        version: rules.versions.indexOf(version),
        memoryCost: m,
        timeCost: t,
        parallelism: p,
        saltLength: salt,
        outputLen: tag,
      };
      agrees = typeof guard === 'object' && Object.entries(expected).every(([key, value]) => guard[key] === value);
    } else {
      agrees = guard === rest.join(' ');
    }
    if (!agrees) disagreements.push(`${JSON.stringify(bytes.toString('latin1'))}: add-on ${readings[i]}, guard ${JSON.stringify(guard)}`);
  });
  assert.deepEqual(disagreements, []);
  // The edits must leave strings both accept, or only refusals were compared.
  assert.ok(accepted > vectors.length, `${accepted} strings read by the add-on`);
});
