// The worker both edge runtimes run: POST the known answers file, get back what
// came out wrong. It imports fast-argon2/wasm as an application does; the
// platform's export condition picks the entry.
import { hash, verify, hashRaw, hashSync, verifySync, hashRawSync } from 'fast-argon2/wasm';

const bytes = (hex) => Uint8Array.from(hex.match(/../g) || [], (b) => parseInt(b, 16));
const hexOf = (u8) => Array.from(u8, (b) => b.toString(16).padStart(2, '0')).join('');
function isText(b) {
  try {
    new TextDecoder('utf-8', { fatal: true }).decode(b);
    return true;
  } catch {
    return false;
  }
}

async function check(cases) {
  const wrong = [];
  const expect = (label, seen, want) => seen !== want && wrong.push(`${label}: ${seen}, expected ${want}`);
  for (const [i, c] of cases.entries()) {
    const password = bytes(c.password);
    const secret = c.secret ? { secret: bytes(c.secret) } : undefined;
    if (isText(password)) {
      expect(`#${i} verifySync`, verifySync(c.encoded, password, secret), true);
      expect(`#${i} verify`, await verify(c.encoded, password, secret), true);
    }
    if (c.data !== '') continue;
    const options = { algorithm: c.algorithm, version: c.version, memoryCost: c.memoryCost, timeCost: c.timeCost,
      parallelism: c.parallelism, outputLen: c.outputLen, salt: bytes(c.salt), ...(secret || {}) };
    expect(`#${i} hashRawSync`, hexOf(hashRawSync(password, options)), c.tag);
    expect(`#${i} hashRaw`, hexOf(await hashRaw(password, options)), c.tag);
    expect(`#${i} hashSync`, hashSync(password, options), c.encoded);
  }
  const stored = await hash('correct horse battery staple');
  expect('defaults verify', await verify(stored, 'correct horse battery staple'), true);
  expect('wrong password', await verify(stored, 'wrong'), false);
  return { wrong, cases: cases.length, stored };
}

export default {
  async fetch(request) {
    return Response.json(await check((await request.json()).cases));
  },
};
