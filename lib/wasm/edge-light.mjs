// fast-argon2/wasm on Vercel's Edge Runtime (the `edge-light` condition).
// It compiles no WebAssembly from bytes at run time; a `.wasm?module`
// import is what its bundler turns into a compiled module. There is no
// Worker: the asynchronous forms run on the request's thread, one at a time.
import * as loaded from './engine.js';
import module from '../../prebuilds/wasm32/fast_argon2.wasm?module';

const engine = loaded.default ?? globalThis.fastArgon2WasmEngine;
const api = engine.sameThreadExports(module, (bytes) => crypto.getRandomValues(bytes));

export const { hash, Version, verify, hashRaw, Algorithm, hashSync, verifySync, hashRawSync } = api;
export default api;
