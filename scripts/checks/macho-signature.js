#!/usr/bin/env node
'use strict';
// Checks a Mach-O file's embedded code signature the way the kernel checks
// each page it maps on Apple silicon: the signature's code directory holds
// one SHA-256 hash per page of the file up to the signature itself, and
// every one must match. Prints the directory's identifier, flags and page
// count; exits 1 with the reason otherwise.
//   node scripts/checks/macho-signature.js FILE
const crypto = require('node:crypto');
const fs = require('node:fs');

const LC_CODE_SIGNATURE = 0x1d;
const SUPERBLOB = 0xfade0cc0;
const CODE_DIRECTORY = 0xfade0c02;
const SLOT_CODE_DIRECTORY = 0;
const HASH_SHA256 = 2;
const FLAG_ADHOC = 0x2;

function fail(message) {
  console.error(`macho-signature: ${message}`);
  process.exit(1);
}

function codeSignature(file) {
  if (file.readUInt32LE(0) !== 0xfeedfacf) fail('not a 64-bit Mach-O file');
  const commands = file.readUInt32LE(16);
  let at = 32;
  for (let i = 0; i < commands; i += 1) {
    const cmd = file.readUInt32LE(at);
    if (cmd === LC_CODE_SIGNATURE) return { offset: file.readUInt32LE(at + 8), size: file.readUInt32LE(at + 12) };
    at += file.readUInt32LE(at + 4);
  }
  return fail('no LC_CODE_SIGNATURE: unsigned code does not run on Apple silicon');
}

// The blobs are big-endian, unlike the rest of the file.
function codeDirectory(file, signature) {
  const blob = file.subarray(signature.offset, signature.offset + signature.size);
  if (blob.readUInt32BE(0) !== SUPERBLOB) fail('the signature is no embedded signature blob');
  const count = blob.readUInt32BE(8);
  for (let i = 0; i < count; i += 1) {
    const type = blob.readUInt32BE(12 + i * 8);
    const offset = blob.readUInt32BE(16 + i * 8);
    if (type === SLOT_CODE_DIRECTORY && blob.readUInt32BE(offset) === CODE_DIRECTORY) return blob.subarray(offset);
  }
  return fail('the signature holds no code directory');
}

const path = process.argv[2];
if (!path) fail('usage: macho-signature.js FILE');
const file = fs.readFileSync(path);
const signature = codeSignature(file);
if (signature.offset + signature.size > file.length) fail('the signature runs past the end of the file');
const directory = codeDirectory(file, signature);
const flags = directory.readUInt32BE(12);
const hashOffset = directory.readUInt32BE(16);
const identOffset = directory.readUInt32BE(20);
const codeSlots = directory.readUInt32BE(28);
const codeLimit = directory.readUInt32BE(32);
const hashSize = directory.readUInt8(36);
const hashType = directory.readUInt8(37);
const pageSize = 2 ** directory.readUInt8(39);
const identifier = directory.subarray(identOffset, directory.indexOf(0, identOffset)).toString('latin1');

if (hashType !== HASH_SHA256 || hashSize !== 32) fail(`hash type ${hashType} of ${hashSize} bytes, not SHA-256`);
if (codeLimit !== signature.offset) fail(`the hashes cover ${codeLimit} bytes, not all ${signature.offset} before the signature`);
if (codeSlots !== Math.ceil(codeLimit / pageSize)) fail(`${codeSlots} page hashes for ${codeLimit} bytes`);
for (let page = 0; page < codeSlots; page += 1) {
  const start = page * pageSize;
  const actual = crypto.createHash('sha256').update(file.subarray(start, Math.min(start + pageSize, codeLimit))).digest();
  const stored = directory.subarray(hashOffset + page * hashSize, hashOffset + (page + 1) * hashSize);
  if (!actual.equals(stored)) fail(`page ${page} (bytes ${start}-) does not match its hash`);
}
const kind = flags & FLAG_ADHOC ? 'ad hoc' : 'not ad hoc';
console.log(`signed ${kind} as ${identifier}, flags 0x${flags.toString(16)}: ${codeSlots} pages of ${pageSize} bytes match their SHA-256 hashes`);
