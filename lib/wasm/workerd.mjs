// fast-argon2/wasm on Cloudflare Workers (the `workerd` condition, which
// wrangler's bundler sets). workerd compiles no WebAssembly from bytes at
// run time, so the module comes in as a module import, which wrangler
// uploads compiled; workerd has 128-bit SIMD. There is no Worker to hand
// calls to: the asynchronous forms run on the request's thread, one at a
// time.
import * as loaded from './engine.js';
import module from '../../prebuilds/wasm32/fast_argon2.wasm';

const engine = loaded.default ?? globalThis.fastArgon2WasmEngine;
const api = engine.sameThreadExports(module, (bytes) => crypto.getRandomValues(bytes));

export const { hash, Version, verify, hashRaw, Algorithm, hashSync, verifySync, hashRawSync } = api;
export default api;
