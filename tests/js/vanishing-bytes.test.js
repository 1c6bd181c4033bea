'use strict';
// Bytes that vanish under a call: a view of fixed length on a resizable
// ArrayBuffer reads as zero bytes once the buffer shrinks below its end.
// Read so, a password would be hashed as the empty one and a secret as none;
// both builds refuse instead, with a code, in every form, whether the
// buffer shrank before the call or in an option getter that ran after the
// view was read. Views that stay in bounds are hashed as what they hold.
const test = require('node:test');
const assert = require('node:assert/strict');
const fs = require('node:fs');
const path = require('node:path');
const { addon, FAST, SALT } = require('./support/addon');

const built = fs.existsSync(path.join(__dirname, '..', '..', 'prebuilds', 'wasm32', 'fast_argon2.wasm'));
const builds = [['add-on', addon], ...(built ? [['WebAssembly', require('../../lib/wasm')]] : [])];
const resizable = typeof ArrayBuffer.prototype.resize === 'function';

const OUT = 'Uint8Array is out of bounds of its ArrayBuffer';

// A fixed-length view of 8 bytes at offset 4 of a 16-byte resizable buffer.
function fixedView(fill) {
  const buffer = new ArrayBuffer(16, { maxByteLength: 32 });
  const view = new Uint8Array(buffer, 4, 8).fill(fill);
  return { buffer, view };
}
const shrunk = (fill, to = 8) => {
  const { buffer, view } = fixedView(fill);
  buffer.resize(to);
  return view;
};

// [case, message or null (hashed), the call over one build's export pair]
function cases(stored) {
  return [
    ['password out of bounds', OUT, (f) => f.hash(shrunk(1), { ...FAST, salt: SALT })],
    ['password out of bounds at its offset', OUT, (f) => f.hash(shrunk(1, 4), { ...FAST, salt: SALT })],
    ['password shrunk by an option getter', OUT, (f) => {
      const { buffer, view } = fixedView(1);
      return f.hash(view, { ...FAST, get salt() { buffer.resize(6); return SALT; } });
    }],
    ['secret out of bounds', `${OUT} on Options.secret`, (f) => f.hash('pw', { ...FAST, salt: SALT, secret: shrunk(2) })],
    ['secret shrunk by the salt getter', `${OUT} on Options.secret`, (f) => {
      const { buffer, view } = fixedView(2);
      return f.hash('pw', { ...FAST, secret: view, get salt() { buffer.resize(2); return SALT; } });
    }],
    ['salt out of bounds', `${OUT} on Options.salt`, (f) => f.hash('pw', { ...FAST, salt: shrunk(3) })],
    ['stored string out of bounds', OUT, (f) => f.verify(shrunk(0x24), 'pw')],
    ['verify password out of bounds', OUT, (f) => f.verify(stored, shrunk(1))],
    ['verify secret out of bounds', `${OUT} on Options.secret`, (f) => f.verify(stored, 'pw', { secret: shrunk(2) })],
    // In bounds: what the view holds now.
    ['empty view at the end of a resizable buffer', null, (f) => f.hash(new Uint8Array(new ArrayBuffer(8, { maxByteLength: 16 }), 8, 0), { ...FAST, salt: SALT })],
    ['length-tracking view after a shrink', null, (f) => {
      const buffer = new ArrayBuffer(16, { maxByteLength: 32 });
      const view = new Uint8Array(buffer, 4).fill(1);
      buffer.resize(12);
      return f.hash(view, { ...FAST, salt: SALT });
    }],
  ];
}

test('views a resize left out of bounds are refused with a code in both builds, sync and async', { skip: !resizable && 'no resizable ArrayBuffer here' }, async () => {
  const stored = addon.hashSync('pw', FAST);
  const expectedOf = {
    'empty view at the end of a resizable buffer': addon.hashSync('', { ...FAST, salt: SALT }),
    'length-tracking view after a shrink': addon.hashSync(Buffer.alloc(8, 1), { ...FAST, salt: SALT }),
  };
  for (const [name, build] of builds) {
    const forms = [
      ['sync', { hash: build.hashSync, verify: build.verifySync }],
      ['async', { hash: build.hash, verify: build.verify }],
    ];
    for (const [label, message, call] of cases(stored)) {
      for (const [form, f] of forms) {
        const where = `${name} ${form}: ${label}`;
        if (message === null) {
          assert.equal(await call(f), expectedOf[label], where);
          continue;
        }
        // A conversion failure: thrown at the call, by the async forms too.
        assert.throws(() => call(f), (error) => {
          assert.equal(error.code, 'InvalidArg', where);
          assert.equal(error.message, message, where);
          return true;
        }, where);
      }
    }
  }
  // A 0-byte secret is no secret: the same tag as none, which is why the
  // command refuses an empty --secret-file.
  for (const [name, build] of builds) {
    assert.deepEqual(build.hashRawSync('pw', { ...FAST, salt: SALT, secret: new Uint8Array(0) }), build.hashRawSync('pw', { ...FAST, salt: SALT }), name);
  }
});
