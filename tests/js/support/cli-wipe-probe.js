'use strict';
// Preloaded into the fast-argon2 command by the CLI tests (node -r): keeps
// every password and secret the command hands to the add-on and, as the
// process exits, reports on standard error whether each was zeroed by then.
const addon = require('../../../lib/index.js');

const seen = [];
for (const name of ['hashSync', 'verifySync']) {
  const original = addon[name];
  addon[name] = (...args) => {
    const [first, second, options] = args;
    const password = name === 'hashSync' ? first : second;
    const secret = (name === 'hashSync' ? second : options)?.secret;
    for (const [what, bytes] of [['password', password], ['secret', secret]]) {
      if (bytes instanceof Uint8Array) seen.push({ what, bytes, length: bytes.length });
    }
    return original(...args);
  };
}
process.on('exit', () => {
  const report = seen.map(({ what, bytes, length }) => ({ what, length, zero: bytes.every((b) => b === 0) }));
  process.stderr.write(`wipe-probe ${JSON.stringify(report)}\n`);
});
