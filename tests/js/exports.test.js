'use strict';
// The exports object: its keys and their order, the function objects, the
// enumeration objects and the task classes that cannot be constructed.
const test = require('node:test');
const assert = require('node:assert/strict');
const { addon, EXPORT_ORDER } = require('./support/addon');

const FUNCTIONS = ['hash', 'verify', 'hashRaw', 'hashSync', 'verifySync', 'hashRawSync'];
const CLASSES = ['HashTask', 'RawHashTask', 'VerifyTask'];

test('exports object lists all eleven exports in table order', () => {
  const keys = Object.keys(addon);
  assert.deepEqual(keys, EXPORT_ORDER);
  assert.deepEqual(Object.getOwnPropertyNames(addon), keys, 'nothing hidden beside them');
  for (const name of keys) {
    const d = Object.getOwnPropertyDescriptor(addon, name);
    assert.ok(d.writable && d.enumerable && d.configurable, `${name} is an ordinary property`);
  }
});

test('function exports are named after their export', () => {
  for (const name of FUNCTIONS) {
    assert.equal(typeof addon[name], 'function');
    assert.equal(addon[name].name, name);
  }
});

test('enumeration objects expose positions as fixed, hidden members', () => {
  const table = [
    ['Algorithm', { Argon2d: 0, Argon2i: 1, Argon2id: 2 }],
    ['Version', { V0x10: 0, V0x13: 1 }],
  ];
  for (const [name, members] of table) {
    const object = addon[name];
    assert.equal(Object.getPrototypeOf(object), Object.prototype);
    assert.deepEqual(Object.keys(object), []);
    assert.equal(JSON.stringify(object), '{}');
    assert.deepEqual(Object.getOwnPropertyNames(object), Object.keys(members));
    assert.ok(!Object.isFrozen(object) && Object.isExtensible(object), `${name} is not frozen`);
    for (const [member, value] of Object.entries(members)) {
      assert.deepEqual(Object.getOwnPropertyDescriptor(object, member), {
        value,
        writable: false,
        enumerable: false,
        configurable: false,
      });
    }
  }
  const { Algorithm, Version } = addon;
  // This file is strict code: writes and deletes throw; Reflect reports them refused.
  assert.throws(() => {
    Algorithm.Argon2id = 7;
  }, TypeError);
  assert.equal(Reflect.set(Algorithm, 'Argon2id', 7), false);
  assert.equal(Algorithm.Argon2id, 2);
  assert.throws(() => delete Version.V0x10, TypeError);
  assert.equal(Reflect.deleteProperty(Version, 'V0x10'), false);
  assert.equal(Version.V0x10, 0);
});

test('task classes throw a fixed Error without a code, with or without new', () => {
  for (const name of CLASSES) {
    const Class = addon[name];
    assert.equal(typeof Class, 'function');
    assert.equal(Class.name, name);
    for (const call of [() => new Class(), () => Class(), () => Reflect.apply(Class, {}, [1])]) {
      assert.throws(call, (error) => {
        assert.ok(error instanceof Error);
        assert.equal(error.message, 'Class contains no `constructor`, can not new it!');
        assert.ok(!('code' in error), 'no code');
        return true;
      });
    }
  }
});

test('extra arguments are ignored, missing ones read as undefined', () => {
  const fast = { memoryCost: 8, timeCost: 1, salt: Buffer.from('saltsalt') };
  const encoded = addon.hashSync('pw', fast, new AbortController().signal);
  assert.equal(encoded, addon.hashSync('pw', fast));
  assert.equal(addon.verifySync(encoded, 'pw', {}, 'ignored', 5), true);
  // verifySync with one argument: the password slot is undefined and refused.
  assert.throws(() => addon.verifySync(encoded), {
    code: 'InvalidArg',
    message: 'Value is none of these types `String`, `Uint8Array`, ',
  });
});
