'use strict';
// fast-argon2/wasm for Node.js and Bun (require): the WebAssembly build,
// with the add-on's exports. The synchronous forms run on the calling
// thread; the asynchronous ones on one Worker thread, started at the first
// call and not keeping the process alive while idle.
const path = require('node:path');
const { randomFillSync } = require('node:crypto');
const engine = require('./engine.js');
const { compiledModule: module_ } = require('./compiled.js');

const toBuffer = (bytes) => Buffer.from(bytes.buffer, bytes.byteOffset, bytes.length);

let syncForms = null;
// The figures of the machine and the group that the add-on weighs working
// memory against, which the module cannot read itself.
const { memoryReading } = require('../info.js');
const runnerOptions = { readMemory: () => memoryReading() };
const sync = () => (syncForms ??= engine.syncExports(engine.createRunner(module_(), randomFillSync, runnerOptions), toBuffer));

// The Worker and the calls it has not answered yet.
let worker = null;
let nextId = 0;
const pending = new Map();

function startWorker() {
  const { Worker } = require('node:worker_threads');
  const started = new Worker(path.join(__dirname, 'worker.js'), { workerData: { module: module_() } });
  started.on('message', ({ id, result }) => {
    const settle = pending.get(id);
    pending.delete(id);
    if (pending.size === 0) started.unref();
    settle.resolve(result);
  });
  started.on('error', (error) => {
    worker = null;
    for (const settle of pending.values()) settle.reject(error);
    pending.clear();
  });
  started.unref();
  return started;
}

// The call's buffers go to the Worker, so none is left behind here.
function transferList(call) {
  return [call.password, call.encoded, call.options.secret, call.options.salt]
    .filter((bytes) => bytes !== undefined)
    .map((bytes) => bytes.buffer);
}

function post(kind, call) {
  worker ??= startWorker();
  const id = nextId++;
  return new Promise((resolve, reject) => {
    pending.set(id, { resolve, reject });
    worker.ref();
    worker.postMessage({ id, kind, call }, transferList(call));
  });
}

const asyncForms = engine.asyncExports(post, toBuffer);

// The add-on's order, without its task classes.
module.exports = {
  hash: asyncForms.hash,
  Version: engine.Version,
  verify: asyncForms.verify,
  hashRaw: asyncForms.hashRaw,
  Algorithm: engine.Algorithm,
  hashSync: (password, options) => sync().hashSync(password, options),
  verifySync: (hashed, password, options) => sync().verifySync(hashed, password, options),
  hashRawSync: (password, options) => sync().hashRawSync(password, options),
};
