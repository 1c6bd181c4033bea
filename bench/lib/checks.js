'use strict';
// Output checks made on each library's first call in a row: the encoded
// string must carry exactly the parameters asked for, so a unit slip (KiB
// against bytes) or another variant or tag length cannot pass unnoticed.
const { OUTPUT_LEN } = require('./libraries');

const TAG_CHARS = Math.ceil((OUTPUT_LEN * 4) / 3);

function checkEncoded(encoded, p) {
  const prefix = `$argon2id$v=19$m=${p.memoryCost},t=${p.timeCost},p=${p.parallelism}$`;
  if (typeof encoded !== 'string' || !encoded.startsWith(prefix) || encoded.split('$')[5].length !== TAG_CHARS) {
    throw new Error(`unexpected output ${String(encoded).slice(0, 60)}`);
  }
}

function checkRaw(tag) {
  if (!(tag instanceof Uint8Array) || tag.length !== OUTPUT_LEN) throw new Error('unexpected raw output');
}

function checkVerified(answer) {
  if (answer !== true) throw new Error(`verify answered ${answer} for the right password`);
}

// method -> check(result, params)
const CHECKS = { hash: checkEncoded, hashAsync: checkEncoded, hashRaw: checkRaw, verify: checkVerified };

module.exports = { CHECKS };
