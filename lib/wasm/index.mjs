// fast-argon2/wasm as an ES module in Node.js, Deno and Bun: the very
// same exports as require('fast-argon2/wasm').
import { createRequire } from 'node:module';

const wasm = createRequire(import.meta.url)('./index.js');

export default wasm;
export const { hash, Version, verify, hashRaw, Algorithm, hashSync, verifySync, hashRawSync } = wasm;
