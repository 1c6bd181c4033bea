'use strict';
// One library's own Node.js process: `fork(library_worker.js, [KEY])`. The
// parent sends requests and gets { id, ok, value } or { id, ok: false, error }.
// Each library runs alone in its process, so no other library's heap,
// allocator, WebAssembly memory or background threads share its address
// space while it is timed; the parent interleaves the samples of all of them.
//   { type: 'describe' }                          -> the adapter's description
//   { type: 'warmup', method, params }            -> one call, its output checked
//   { type: 'time', method, params, batch }       -> milliseconds per call
//   { type: 'concurrent', params, concurrency }   -> hashes per second
const { loadLibrary, DEFAULT_PARAMS } = require('./libraries');
const { timeCalls, timeConcurrent } = require('./measure');
const { CHECKS } = require('./checks');

const lib = loadLibrary(process.argv[2]);
let encodedForVerify = null;

function describe() {
  const { key, ours, available, reason, version, forms, maxLanes } = lib;
  const methods = ['hash', 'hashRaw', 'verify', 'hashAsync'].filter((m) => available && typeof lib[m] === 'function');
  return { key, ours, available, reason, version, forms, maxLanes, methods };
}

// verify checks PASSWORD against a hash this library wrote itself.
async function callFor(method, params) {
  if (method !== 'verify') return () => lib[method](params);
  if (encodedForVerify === null) encodedForVerify = await lib.hash(DEFAULT_PARAMS);
  return () => lib.verify(encodedForVerify);
}

const HANDLERS = {
  describe: async () => describe(),
  warmup: async ({ method, params }) => {
    const call = await callFor(method, params);
    CHECKS[method](await call(), params);
    return null;
  },
  time: async ({ method, params, batch }) => timeCalls(await callFor(method, params), batch),
  concurrent: async ({ params, concurrency }) => timeConcurrent(() => lib.hashAsync(params), concurrency),
};

process.on('message', async (request) => {
  try {
    const value = await HANDLERS[request.type](request);
    process.send({ id: request.id, ok: true, value });
  } catch (error) {
    process.send({ id: request.id, ok: false, error: String(error && error.message ? error.message : error).split('\n')[0] });
  }
});
process.on('disconnect', () => process.exit(0));
