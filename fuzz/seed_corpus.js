#!/usr/bin/env node
'use strict';
// Adds seeds taken from the known-answer file to a working corpus:
//   node fuzz/seed_corpus.js <corpus-root> [vectors.json]
// Writes <root>/phc_reader, verify, base64 and phc_writer entries. The
// hand-written near-valid seeds live in fuzz/corpus/ and are passed to the
// fuzzers beside this directory.
const fs = require('node:fs');
const path = require('node:path');

const root = process.argv[2];
if (!root) {
  console.error('usage: seed_corpus.js <corpus-root> [vectors.json]');
  process.exit(2);
}
const vectorsPath =
  process.argv[3] ||
  process.env.FAST_ARGON2_VECTORS ||
  path.join(__dirname, '..', 'tests', 'vectors', 'argon2.json');
if (!fs.existsSync(vectorsPath)) {
  console.log(`seed_corpus: no vectors at ${vectorsPath}; hand-written seeds only`);
  process.exit(0);
}
const { cases } = JSON.parse(fs.readFileSync(vectorsPath, 'utf8'));

function write(target, name, bytes) {
  const dir = path.join(root, target);
  fs.mkdirSync(dir, { recursive: true });
  fs.writeFileSync(path.join(dir, name), bytes);
}

const u32 = (value) => {
  const b = Buffer.alloc(4);
  b.writeUInt32BE(value >>> 0);
  return b;
};

cases.forEach((c, index) => {
  const name = `vector_${String(index).padStart(3, '0')}`;
  const encoded = Buffer.from(c.encoded, 'latin1');
  const password = Buffer.from(c.password, 'hex');
  const secret = Buffer.from(c.secret, 'hex');
  write('phc_reader', name, encoded);
  const nul = Buffer.from([0]);
  write('verify', name, Buffer.concat(secret.length ? [encoded, nul, password, nul, secret] : [encoded, nul, password]));
  const fields = c.encoded.split('$');
  write('base64', `${name}_salt`, Buffer.from(fields[fields.length - 2], 'latin1'));
  write('base64', `${name}_tag`, Buffer.from(fields[fields.length - 1], 'latin1'));
  const salt = Buffer.from(c.salt, 'hex').subarray(0, 63);
  const tag = Buffer.from(c.tag, 'hex').subarray(0, 79);
  // shape byte 0xAA: every number taken whole (see phc_writer_fuzz.cc).
  write('phc_writer', name, Buffer.concat([
    Buffer.from([0xaa, c.algorithm, c.version]),
    u32(c.memoryCost), u32(c.timeCost), u32(c.parallelism), u32(c.parallelism),
    Buffer.from([salt.length]), salt, Buffer.from([tag.length]), tag,
  ]));
});
console.log(`seed_corpus: ${cases.length} vector cases from ${vectorsPath}`);
