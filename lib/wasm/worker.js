'use strict';
// The thread the asynchronous exports run on: a worker_threads Worker in
// Node.js, Bun and Deno, a classic Worker in browsers. It receives the
// compiled module once, then one call at a time, and answers each with its
// result or failure.
if (typeof importScripts === 'function') {
  importScripts('./engine.js');
  const { createRunner } = globalThis.fastArgon2WasmEngine;
  let runner = null;
  self.onmessage = ({ data }) => {
    if (data.module) {
      runner = createRunner(data.module, (bytes) => crypto.getRandomValues(bytes));
      return;
    }
    answer(runner, data, (message, transfer) => self.postMessage(message, transfer));
  };
} else {
  const { parentPort, workerData } = require('node:worker_threads');
  const { randomFillSync } = require('node:crypto');
  const { memoryReading } = require('../info.js');
  const runner = require('./engine.js').createRunner(workerData.module, randomFillSync, { readMemory: () => memoryReading() });
  parentPort.on('message', (data) => answer(runner, data, (message, transfer) => parentPort.postMessage(message, transfer)));
}

function answer(runner, { id, kind, call }, reply) {
  let result;
  try {
    result = runner[kind](call);
  } catch (error) {
    result = { failed: true, message: String(error && error.message), code: 'GenericFailure' };
  }
  const transfer = result.value instanceof Uint8Array ? [result.value.buffer] : [];
  reply({ id, result }, transfer);
}
