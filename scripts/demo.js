#!/usr/bin/env node
'use strict';
// Hashes and verifies a password with the default parameters.
const { hashSync, verifySync } = require('..');

const password = 'correct horse battery staple';
const started = process.hrtime.bigint();
const encoded = hashSync(password);
const hashed = process.hrtime.bigint();
const matches = verifySync(encoded, password);
const verified = process.hrtime.bigint();

const ms = (from, to) => (Number(to - from) / 1e6).toFixed(1);
console.log(`encoded:  ${encoded}`);
console.log(`hash:     ${ms(started, hashed)} ms`);
console.log(`verify:   ${matches} in ${ms(hashed, verified)} ms`);
console.log(`wrong:    ${verifySync(encoded, 'wrong password')}`);
