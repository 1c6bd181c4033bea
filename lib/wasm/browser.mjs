// fast-argon2/wasm in browsers: hash, hashRaw and verify run on one Worker,
// so the page stays responsive; the synchronous forms run on the calling
// thread (in a Worker of the page's own, or on the main thread, which they
// block). Raw hashes are Uint8Arrays.
//
// Everything travels inside the JavaScript: the modules as Base64 and the
// Worker as text made into a Blob (../../prebuilds/wasm32/inline.mjs), so a
// bundler at its defaults has no asset or worker URL to follow, and nothing
// is fetched. No top-level await: the module compiles in the background from
// the import on, and a synchronous call that comes first compiles it there
// and then.
import * as loaded from './engine.js';
import { modules, workerSource } from '../../prebuilds/wasm32/inline.mjs';

// Imported natively, engine.js leaves its API on globalThis; a bundler
// that wraps it as CommonJS hands it over as the default export instead.
const engine = loaded.default ?? globalThis.fastArgon2WasmEngine;
const fillRandom = (bytes) => crypto.getRandomValues(bytes);

function moduleBytes() {
  const text = atob(modules[engine.moduleFile()]);
  const bytes = new Uint8Array(text.length);
  for (let i = 0; i < text.length; i++) bytes[i] = text.charCodeAt(i);
  return bytes;
}

let compiled = null;
const compiling = WebAssembly.compile(moduleBytes()).then((module) => (compiled ??= module));
// A failure shows at the first call, not as an unhandled rejection.
compiling.catch(() => {});
const compiledNow = () => (compiled ??= new WebAssembly.Module(moduleBytes()));

let worker = null;
let nextId = 0;
const pending = new Map();

function startWorker(module) {
  const started = new Worker(URL.createObjectURL(new Blob([workerSource], { type: 'text/javascript' })));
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

async function post(kind, call) {
  const module = compiled ?? (await compiling);
  worker ??= startWorker(module);
  const id = nextId++;
  return new Promise((resolve, reject) => {
    pending.set(id, { resolve, reject });
    const buffers = [call.password, call.encoded, call.options.secret, call.options.salt].filter((b) => b !== undefined);
    worker.postMessage({ id, kind, call }, buffers.map((b) => b.buffer));
  });
}

let syncForms = null;
const sync = () => (syncForms ??= engine.syncExports(engine.createRunner(compiledNow(), fillRandom)));
const asyncForms = engine.asyncExports(post);

export const { hash, verify, hashRaw } = asyncForms;
export const { Version, Algorithm } = engine;
export const hashSync = (password, options) => sync().hashSync(password, options);
export const verifySync = (hashed, password, options) => sync().verifySync(hashed, password, options);
export const hashRawSync = (password, options) => sync().hashRawSync(password, options);
export default { hash, Version, verify, hashRaw, Algorithm, hashSync, verifySync, hashRawSync };
