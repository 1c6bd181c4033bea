'use strict';
// The parent's handle on one library's process (library_worker.js). A
// process that dies fails its pending request and every later one, so a
// crashing library costs its own cells only.
const { fork } = require('node:child_process');
const path = require('node:path');

const { runtimeOf } = require('./libraries');

const WORKER = path.join(__dirname, 'library_worker.js');

class LibraryProcess {
  constructor(key, env) {
    this.key = key;
    this.pending = new Map();
    this.nextId = 1;
    this.exited = null;
    this.child = fork(WORKER, [key], { execPath: runtimeOf(key), stdio: ['ignore', 'inherit', 'inherit', 'ipc'], env: { ...process.env, ...env } });
    this.child.on('message', ({ id, ok, value, error }) => {
      const waiter = this.pending.get(id);
      this.pending.delete(id);
      if (waiter) ok ? waiter.resolve(value) : waiter.reject(new Error(error));
    });
    this.child.on('exit', (code, signal) => {
      this.exited = `process exited (${signal || `code ${code}`})`;
      for (const waiter of this.pending.values()) waiter.reject(new Error(this.exited));
      this.pending.clear();
    });
  }

  request(message) {
    if (this.exited) return Promise.reject(new Error(this.exited));
    const id = this.nextId++;
    return new Promise((resolve, reject) => {
      this.pending.set(id, { resolve, reject });
      this.child.send({ ...message, id });
    });
  }

  stop() {
    if (!this.exited) this.child.disconnect();
  }
}

// Starts one process per library and returns each with its description;
// `env` is added to each process's environment (a worker-pool size).
async function startLibraries(keys, env = {}) {
  return Promise.all(
    keys.map(async (key) => {
      const proc = new LibraryProcess(key, env);
      try {
        return { ...(await proc.request({ type: 'describe' })), proc };
      } catch (error) {
        proc.stop();
        return { key, available: false, reason: error.message, methods: [], proc: null };
      }
    })
  );
}

function stopLibraries(libs) {
  for (const lib of libs) if (lib.proc) lib.proc.stop();
}

module.exports = { startLibraries, stopLibraries };
