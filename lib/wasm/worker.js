'use strict';
// The worker_threads Worker the asynchronous exports run on in Node.js,
// Bun and Deno: it receives the compiled module once, then one call at a
// time. Browsers run browser-worker.js instead.
const { parentPort, workerData } = require('node:worker_threads');
const { randomFillSync } = require('node:crypto');
const { memoryReading } = require('../info.js');
const engine = require('./engine.js');

const runner = engine.createRunner(workerData.module, randomFillSync, { readMemory: () => memoryReading() });
parentPort.on('message', (data) => engine.answer(runner, data, (message, transfer) => parentPort.postMessage(message, transfer)));
