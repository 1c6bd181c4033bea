// Every known answer and a table of calls through fast-argon2/wasm, as a
// project that installed the package imports it, on whichever runtime runs
// this file (Node.js, Deno, Bun). The calls' expected outcomes are the
// add-on's own, written beforehand by the --expect form under Node.js.
// Plain JavaScript, no test runner. Run from the installing project's folder
// (bare imports resolve there):
//   node wasm-answers.mjs --expect path/to/fast_argon2.node > expected.json
//   <runtime> wasm-answers.mjs path/to/argon2.json expected.json [specifier]
// (the specifier imported, fast-argon2/wasm unless given: Deno's
// npm:fast-argon2/wasm).
import fs from 'node:fs';
import { createRequire } from 'node:module';

// Salts travel as arrays of numbers; both sides make Uint8Arrays of them.
const SALT = [...new TextEncoder().encode('0123456789abcdef')];
const FAST = { memoryCost: 8, timeCost: 1 };
const CALLS = [
  ['hashSync', 'pw', { ...FAST, salt: SALT }],
  ['hashRawSync', 'pw', { ...FAST, salt: SALT, outputLen: 12, algorithm: 0, version: 0 }],
  ['hashRawSync', 42, FAST],
  ['hashRawSync', 'pw', { ...FAST, memoryCost: 'x' }],
  ['hashRawSync', 'pw', { ...FAST, outputLen: null }],
  ['hashRawSync', 'pw', { ...FAST, algorithm: 3 }],
  ['hashRawSync', 'pw', { ...FAST, version: '1' }],
  ['hashRawSync', 'pw', { ...FAST, salt: 'x' }],
  ['hashRawSync', 'pw', { ...FAST, salt: SALT.slice(0, 7) }],
  ['hashRawSync', 'pw', { ...FAST, timeCost: 0 }],
  ['hashRawSync', 'pw', { ...FAST, outputLen: 3 }],
  ['hashRawSync', 'pw', { memoryCost: 15, timeCost: 1, parallelism: 2 }],
  ['hashRawSync', 'pw', { ...FAST, parallelism: 536870912 }],
  ['verifySync', '$argon2id$v=19$m=19456', 'pw'],
  ['verifySync', '$argon2id$v=19$m=8,t=1,p=1$MDEyMzQ1Njc4OWFiY2RlZg$AAAAAAAAAAAAAAAAAAAAAA', 'pw'],
  ['verifySync', '$argon2id$v=19$m=8,t=1,p=1$MDEyMzQ1Njc4OWFiY2RlZg$LSf8dWS2rDg/5QPLiItELqsao0qJtl8C2FnmF6Ddpms', 'pw'],
];

const hex = (bytes) => Array.from(bytes, (b) => b.toString(16).padStart(2, '0')).join('');
const bytes = (text) => Uint8Array.from(text.match(/../g) || [], (b) => parseInt(b, 16));
const asOptions = (o) => (o && Array.isArray(o.salt) ? { ...o, salt: Uint8Array.from(o.salt) } : o);

function outcome(api, [name, first, second]) {
  try {
    const value = api[name](first, name === 'verifySync' ? second : asOptions(second));
    return { value: value instanceof Uint8Array ? hex(value) : value };
  } catch (error) {
    return { message: error.message, code: error.code };
  }
}

if (process.argv[2] === '--expect') {
  const addon = createRequire(import.meta.url)(process.argv[3]);
  process.stdout.write(JSON.stringify(CALLS.map((call) => [call, outcome(addon, call)])));
  process.exit(0);
}

const wasm = await import(process.argv[4] || 'fast-argon2/wasm');
const runtime =
  typeof Deno !== 'undefined' ? `Deno ${Deno.version.deno}` : typeof Bun !== 'undefined' ? `Bun ${Bun.version}` : `Node.js ${process.version}`;
const { cases } = JSON.parse(fs.readFileSync(process.argv[2], 'utf8'));
const expected = JSON.parse(fs.readFileSync(process.argv[3], 'utf8'));

const wrong = [];
const check = (label, seen, want) => {
  if (JSON.stringify(seen) !== JSON.stringify(want)) wrong.push(`${label}: ${JSON.stringify(seen)}, expected ${JSON.stringify(want)}`);
};
const isText = (b) => {
  try {
    new TextDecoder('utf-8', { fatal: true }).decode(b);
    return true;
  } catch {
    return false;
  }
};
for (const [index, c] of cases.entries()) {
  const password = bytes(c.password);
  const secret = c.secret ? { secret: bytes(c.secret) } : undefined;
  // A password that is not UTF-8 is refused by verification, as by the add-on.
  if (isText(password)) {
    check(`#${index} verifySync`, wasm.verifySync(c.encoded, password, secret), true);
    check(`#${index} verify`, await wasm.verify(c.encoded, password, secret), true);
  }
  if (c.data !== '') continue;
  const options = { algorithm: c.algorithm, version: c.version, memoryCost: c.memoryCost, timeCost: c.timeCost,
    parallelism: c.parallelism, outputLen: c.outputLen, salt: bytes(c.salt), ...secret };
  check(`#${index} hashRawSync`, hex(wasm.hashRawSync(password, options)), c.tag);
  check(`#${index} hashRaw`, hex(await wasm.hashRaw(password, options)), c.tag);
  check(`#${index} hashSync`, wasm.hashSync(password, options), c.encoded);
  check(`#${index} hash`, await wasm.hash(password, options), c.encoded);
}
for (const [call, want] of expected) check(`${call[0]} ${JSON.stringify(call.slice(1))}`, outcome(wasm, call), want);

if (wrong.length > 0) {
  console.error(`${runtime}: ${wrong.length} wrong:\n  ${wrong.join('\n  ')}`);
  process.exit(1);
}
console.log(`${runtime}: ${cases.length} known answers and ${expected.length} calls through ${process.argv[4] || 'fast-argon2/wasm'}`);
process.exit(0);
