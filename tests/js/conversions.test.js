'use strict';
// Values crossing into the add-on (byte inputs, byte arrays, 32-bit integers,
// the text check) and the Buffer coming out, seen through the exports.
const test = require('node:test');
const assert = require('node:assert/strict');
const { addon, FAST, SALT } = require('./support/addon');

const { hashRawSync, hashSync, verifySync, verify } = addon;
const raw = (password, options = {}) => hashRawSync(password, { ...FAST, salt: SALT, ...options });
const refused = (message, code = 'InvalidArg') => (error) => {
  assert.ok(error instanceof Error);
  assert.equal(error.message, message);
  assert.equal(error.code, code);
  return true;
};

const BYTE_INPUT_REFUSED = 'Value is none of these types `String`, `Uint8Array`, ';

test('byte input: a string is its UTF-8 bytes, a Uint8Array its own window', () => {
  const backing = new Uint8Array([9, 9, 0x70, 0x61, 0x73, 0x73, 9, 9]);
  const rows = [
    ['é', [0xc3, 0xa9]],
    ['a\u0000b', [0x61, 0x00, 0x62]],
    ['pass', new Uint8Array(backing.buffer, 2, 4)],
    ['pass', Buffer.from('pass')], // a pooled Buffer: a window into a larger slab
    ['', new Uint8Array(0)],
    ['\u{1F600}', [0xf0, 0x9f, 0x98, 0x80]],
  ];
  for (const [text, bytes] of rows) {
    const array = bytes instanceof Uint8Array ? bytes : Uint8Array.from(bytes);
    assert.deepEqual(raw(text), raw(array), JSON.stringify(text));
  }
  assert.notDeepEqual(raw('pass'), raw(backing), 'the whole backing store is not the window');
});

test('byte input refuses everything but strings and Uint8Arrays', () => {
  const values = [
    undefined, null, 42, true, 10n, Symbol('pw'), {}, ['p'], () => 'pw',
    new String('pw'), new Int8Array(2), new Uint8ClampedArray(2), new Uint16Array(2),
    new DataView(new ArrayBuffer(2)), new ArrayBuffer(2),
  ];
  for (const value of values) {
    assert.throws(() => hashRawSync(value, FAST), refused(BYTE_INPUT_REFUSED), String(typeof value));
    assert.throws(() => hashSync(value, FAST), refused(BYTE_INPUT_REFUSED));
    assert.throws(() => verifySync(value, 'pw'), refused(BYTE_INPUT_REFUSED));
    assert.throws(() => verifySync('$argon2id$v=19$m=8,t=1,p=1$c2FsdHNhbHQ$AAAAAA', value),
      refused(BYTE_INPUT_REFUSED));
  }
  // The same text as a plain string is fine.
  assert.equal(typeof hashSync('pw', FAST), 'string');
});

test('byte input is copied when the options have been read', () => {
  // A getter that runs while the options are read changes what is hashed.
  const password = Uint8Array.from([1, 2, 3]);
  const mutated = raw(password, { get outputLen() { password[0] = 7; return 32; } });
  assert.deepEqual(mutated, raw(Uint8Array.from([7, 2, 3])));
});

const DETACHED = "Uint8Array's ArrayBuffer is detached";
const detach = (buffer) => structuredClone(buffer, { transfer: [buffer] });

// Each accepted form of bytes over a buffer of its own, and the forms that
// are refused anyway; `detach` transfers the buffer away.
function detachedForms() {
  const on = (make) => {
    const buffer = new ArrayBuffer(24);
    new Uint8Array(buffer).set(SALT, 4);
    return { value: make(buffer), buffer };
  };
  return [
    ['Uint8Array', on((b) => new Uint8Array(b)), DETACHED],
    ['Uint8Array window', on((b) => new Uint8Array(b, 4, 16)), DETACHED],
    ['Buffer', on((b) => Buffer.from(b, 4, 16)), DETACHED],
    ['Buffer.alloc', (() => { const value = Buffer.alloc(16, 1); return { value, buffer: value.buffer }; })(), DETACHED],
    ['Int16Array', on((b) => new Int16Array(b)), null],
    ['DataView', on((b) => new DataView(b)), null],
    ['ArrayBuffer', on((b) => b), null],
  ];
}

test('a password, hashed string, secret or salt on a detached ArrayBuffer is refused, never read as empty', () => {
  const stored = hashSync('pw', FAST);
  // Detached before the call, through every export; the asynchronous ones
  // throw at once, as for any conversion failure.
  const calls = [
    ['password', (v) => [v, { ...FAST, salt: SALT }], BYTE_INPUT_REFUSED],
    ['hashed string', (v) => [v, 'pw', undefined], BYTE_INPUT_REFUSED, 'verify'],
    ['verify password', (v) => [stored, v, undefined], BYTE_INPUT_REFUSED, 'verify'],
    ['secret', (v) => ['pw', { ...FAST, salt: SALT, secret: v }], null],
    ['salt', (v) => ['pw', { ...FAST, salt: v }], null],
  ];
  for (const [role, args, refusedAnyway, only] of calls) {
    const exports = only ? [['verifySync', 'verify']] : [['hashRawSync', 'hashRaw'], ['hashSync', 'hash']];
    const suffix = role === 'secret' || role === 'salt' ? ` on Options.${role}` : '';
    for (const [form, { value, buffer }, message] of detachedForms()) {
      detach(buffer);
      for (const [sync, async] of exports) {
        const label = `${role} as a detached ${form}, ${sync}`;
        const expected = message ? message + suffix : refusedAnyway;
        const check = (error) => {
          assert.equal(error.code, 'InvalidArg', label);
          if (expected) assert.equal(error.message, expected, label);
          return true;
        };
        assert.throws(() => addon[sync](...args(value)), check, label);
        assert.throws(() => addon[async](...args(value)), check, `${label} (${async})`);
      }
    }
  }

  // Detached by JavaScript that runs after the conversion: a later option
  // getter (salt is read last), or the signal's onabort setter.
  const withSignal = (call) => (array) => call(array, { set onabort(_) { detach(array.buffer); } });
  const later = [
    ['password, by a getter', '', (a) => hashRawSync(a, { ...FAST, get salt() { detach(a.buffer); return SALT; } })],
    ['secret, by a getter', ' on Options.secret',
      (a) => hashSync('pw', { ...FAST, secret: a, get salt() { detach(a.buffer); return SALT; } })],
    ['password, by onabort', '', withSignal((a, signal) => addon.hash(a, FAST, signal))],
    ['secret, by onabort', ' on Options.secret', withSignal((a, signal) => addon.hashRaw('pw', { ...FAST, secret: a }, signal))],
    ['salt, by onabort', ' on Options.salt', withSignal((a, signal) => addon.hash('pw', { ...FAST, salt: a }, signal))],
  ];
  for (const [label, suffix, call] of later) {
    assert.throws(() => call(Uint8Array.from(SALT)), refused(DETACHED + suffix), label);
  }
});

test('unsigned options are read with ToUint32', () => {
  const lengths = [[4, 4], [4.9, 4], [6.5, 6], [2 ** 32 + 5, 5], [-(2 ** 32) + 7, 7]];
  for (const [given, expected] of lengths) {
    assert.equal(raw('pw', { outputLen: given }).length, expected, `outputLen ${given}`);
  }
  for (const tooShort of [3.7, NaN, Infinity, -Infinity, 0, -0]) {
    assert.throws(() => raw('pw', { outputLen: tooShort }), refused('Output is too short'), String(tooShort));
  }
  // -1 is 4294967295 lanes: past the lane limit once the memory test is met.
  assert.throws(() => raw('pw', { parallelism: -1, memoryCost: 2 ** 32 - 1 }), refused('Too many lanes'));
});

test('integer options refuse every non-Number, naming its type', () => {
  const rows = [
    ['12', 'String'], [null, 'Null'], [true, 'Boolean'], [{}, 'Object'], [[3], 'Object'],
    [new Number(3), 'Object'], [Symbol('n'), 'Symbol'], [() => 3, 'Function'], [12n, 'Unknown'],
  ];
  for (const [value, typeName] of rows) {
    assert.throws(() => raw('pw', { outputLen: value }),
      refused(`Failed to convert napi value ${typeName} into uint32_t on Options.outputLen`, 'NumberExpected'));
    assert.throws(() => raw('pw', { version: value }),
      refused('Failed to convert napi value into enum `Version`. NumberExpected, ' +
        `Failed to convert napi value ${typeName} into int32_t on Options.version`, 'NumberExpected'));
  }
});

test('byte array options accept Uint8Arrays only, each refusal with its reason', () => {
  const viaReference = 'Failed to create reference from TypedArray on Options.salt';
  const viaInfo = 'Get TypedArray info failed on Options.salt';
  const rows = [
    ['salt', viaReference], [16, viaReference], [true, viaReference], [null, viaReference], [1n, viaReference],
    [{}, viaInfo], [[1, 2, 3, 4, 5, 6, 7, 8], viaInfo], [new ArrayBuffer(16), viaInfo],
    [new DataView(new ArrayBuffer(16)), viaInfo], [() => 0, viaInfo], [new String('saltsalt'), viaInfo],
    [new Float64Array(2), 'Expected Uint8Array, got Float64Array on Options.salt'],
    [new Uint16Array(8), 'Expected Uint8Array, got Uint16Array on Options.salt'],
    [new Int8Array(16), 'Expected Uint8Array, got Int8Array on Options.salt'],
    [new Uint8ClampedArray(16), 'Expected Uint8Array, got Uint8ClampedArray on Options.salt'],
    [new BigInt64Array(2), 'Expected Uint8Array, got UnknownArray on Options.salt'],
    [new BigUint64Array(2), 'Expected Uint8Array, got UnknownArray on Options.salt'],
  ];
  for (const [value, message] of rows) {
    assert.throws(() => hashRawSync('pw', { ...FAST, salt: value }), refused(message), message);
    assert.throws(() => hashRawSync('pw', { ...FAST, secret: value }),
      refused(message.replace('Options.salt', 'Options.secret')));
  }
  // Accepted: a Buffer, and a window of a larger buffer (only the window counts).
  const backing = new Uint8Array(32).fill(1);
  backing.set(SALT, 8);
  assert.deepEqual(hashRawSync('pw', { ...FAST, salt: backing.subarray(8, 24) }), raw('pw'));
  assert.deepEqual(hashRawSync('pw', { ...FAST, salt: new Uint8Array(SALT) }), raw('pw'));
});

test('text check: a stored string given as bytes must be strict UTF-8; a password takes any bytes', async () => {
  const encoded = hashSync('other', FAST);
  const valid = [
    [], [0x7f], [0xc2, 0x80], [0xdf, 0xbf], [0xe0, 0xa0, 0x80], [0xe1, 0x80, 0x80], [0xed, 0x9f, 0xbf],
    [0xee, 0x80, 0x80], [0xef, 0xbf, 0xbf], [0xf0, 0x90, 0x80, 0x80], [0xf3, 0xbf, 0xbf, 0xbf],
    [0xf4, 0x8f, 0xbf, 0xbf], [...Buffer.from('0123456789abcdef'), 0xc3, 0xa9, ...Buffer.from('xyz')],
  ];
  const invalid = [
    [0x80], [0xbf], [0xc0, 0x80], [0xc1, 0xbf], [0xc2], [0xc2, 0x41], [0xe0, 0x80, 0x80],
    [0xe0, 0x9f, 0xbf], [0xed, 0xa0, 0x80], [0xed, 0xbf, 0xbf], [0xe1, 0x80], [0xe1, 0x80, 0xc0],
    [0xf0, 0x80, 0x80, 0x80], [0xf0, 0x8f, 0xbf, 0xbf], [0xf4, 0x90, 0x80, 0x80], [0xf5, 0x80, 0x80, 0x80],
    [0xf1, 0x80, 0x80], [0xfe], [0xff], [...Buffer.from('01234567'), 0xff], [...Buffer.from('0123456789'), 0x80],
  ];
  for (const bytes of invalid) {
    const hex = Buffer.from(bytes).toString('hex');
    assert.throws(() => verifySync(Buffer.concat([Buffer.from(encoded), Buffer.from(bytes)]), 'other'),
      refused('invalid utf-8 sequence'), hex);
    // Bytes that are not UTF-8 are a password like any other: hashed from
    // bytes, they verify as those bytes, synchronously and not, and the
    // stored string is still checked when the password is not text.
    const stored = hashSync(Uint8Array.from(bytes), FAST);
    assert.equal(verifySync(stored, Uint8Array.from(bytes)), true, hex);
    assert.equal(await verify(Buffer.from(stored), Buffer.from(bytes)), true, hex);
    assert.equal(verifySync(stored, Uint8Array.from([...bytes, 0])), false, hex);
    assert.equal(verifySync(encoded, Uint8Array.from(bytes)), false, hex);
    assert.throws(() => verifySync(Buffer.from([...Buffer.from(stored), 0xff]), Uint8Array.from(bytes)),
      refused('invalid utf-8 sequence'), hex);
  }
  for (const bytes of valid) {
    assert.equal(verifySync(encoded, Uint8Array.from(bytes)), false, Buffer.from(bytes).toString('hex'));
  }
  // Valid bytes stand for the text they encode, on both sides.
  const accented = hashSync('é', FAST);
  assert.equal(verifySync(Buffer.from(accented), Uint8Array.from([0xc3, 0xa9])), true);
  // A Latin-1 password hashed as its bytes is not the same as its text.
  const latin1 = hashSync(Buffer.from('é', 'latin1'), FAST);
  assert.equal(verifySync(latin1, Buffer.from('é', 'latin1')), true);
  assert.equal(verifySync(latin1, 'é'), false);
});

test('buffer result: a Buffer of exactly outputLen bytes, owned by each call', () => {
  for (const outputLen of [4, 5, 32, 64, 1025]) {
    const result = raw('pw', { outputLen });
    assert.ok(Buffer.isBuffer(result));
    assert.equal(result.length, outputLen);
  }
  const first = raw('pw');
  const second = raw('pw');
  assert.deepEqual(first, second);
  first.fill(0);
  assert.notDeepEqual(first, second, 'results share no storage');
});
