// fast-argon2/wasm in browsers: the module is fetched and compiled once
// when this file is imported. hash, hashRaw and verify run on one Worker, so
// the page stays responsive; the synchronous forms run on the calling
// thread (in a Worker of the page's own, or on the main thread, which they
// block). Raw hashes are Uint8Arrays.
import * as loaded from './engine.js';

// Imported natively, engine.js leaves its API on globalThis; a bundler
// that wraps it as CommonJS hands it over as the default export instead.
const engine = loaded.default ?? globalThis.fastArgon2WasmEngine;
const fillRandom = (bytes) => crypto.getRandomValues(bytes);
const url = new URL(`../../prebuilds/wasm32/${engine.moduleFile()}`, import.meta.url);

async function compile() {
  const response = fetch(url);
  try {
    return await WebAssembly.compileStreaming(response);
  } catch {
    // A server that does not send application/wasm.
    return WebAssembly.compile(await (await fetch(url)).arrayBuffer());
  }
}
const module = await compile();

let worker = null;
let nextId = 0;
const pending = new Map();

function startWorker() {
  const started = new Worker(new URL('./worker.js', import.meta.url));
  started.postMessage({ module });
  started.onmessage = ({ data: { id, result } }) => {
    const settle = pending.get(id);
    pending.delete(id);
    settle.resolve(result);
  };
  started.onerror = (event) => {
    worker = null;
    const error = new Error(event.message || 'fast-argon2: the WebAssembly Worker failed');
    for (const settle of pending.values()) settle.reject(error);
    pending.clear();
  };
  return started;
}

function post(kind, call) {
  worker ??= startWorker();
  const id = nextId++;
  return new Promise((resolve, reject) => {
    pending.set(id, { resolve, reject });
    const buffers = [call.password, call.encoded, call.options.secret, call.options.salt].filter((b) => b !== undefined);
    worker.postMessage({ id, kind, call }, buffers.map((b) => b.buffer));
  });
}

let syncForms = null;
const sync = () => (syncForms ??= engine.syncExports(engine.createRunner(module, fillRandom)));
const asyncForms = engine.asyncExports(post);

export const { hash, verify, hashRaw } = asyncForms;
export const { Version, Algorithm } = engine;
export const hashSync = (password, options) => sync().hashSync(password, options);
export const verifySync = (hashed, password, options) => sync().verifySync(hashed, password, options);
export const hashRawSync = (password, options) => sync().hashRawSync(password, options);
export default { hash, Version, verify, hashRaw, Algorithm, hashSync, verifySync, hashRawSync };
