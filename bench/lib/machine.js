'use strict';
// What the numbers were measured on: CPU, processor counts, Node.js, the
// worker pool and the Argon2 kernel our engine runs.
const fs = require('node:fs');
const os = require('node:os');
const path = require('node:path');

const { addonOverride } = require('./libraries');
// The package's own account of what the add-on sees (helpers.info()): the
// same rules the add-on applies, so the header says what the engine ran on.
const { readInfo } = require('../../lib/info.js');

function readText(file) {
  try {
    return fs.readFileSync(file, 'utf8');
  } catch {
    return null;
  }
}

function cpuFlags() {
  const info = readText('/proc/cpuinfo') || '';
  const line = info.split('\n').find((l) => /^flags\s*:/.test(l)) || '';
  return new Set(line.replace(/^flags\s*:/, '').trim().split(/\s+/));
}

// The kernel the package's add-on picks on this CPU. A build given by
// FAST_ARGON2_BENCH_ADDON may hold fewer kernels (one configured with
// -DFAST_ARGON2_AVX512=OFF runs avx2 at most): the header says so.
function kernelOf(seen) {
  const source = addonOverride() ? `CPU features; ${path.basename(path.dirname(addonOverride()))} may hold fewer kernels` : seen.kernel.from;
  return { name: seen.kernel.name ?? 'unknown', source };
}

// Processors this process may run on, as the add-on counts them (affinity
// and cgroup quota): the engine fills min(p, this) lanes at a time.
function availableProcessors() {
  return readInfo().processors.available;
}

function machineInfo() {
  const cpus = os.cpus();
  const flags = cpuFlags();
  const seen = readInfo();
  return {
    cpuModel: cpus.length > 0 ? cpus[0].model.trim() : 'unknown',
    cores: cpus.length,
    availableProcessors: seen.processors.available,
    simd: ['avx512f', 'avx512vl', 'avx2'].filter((f) => flags.has(f)),
    memoryMiB: Math.round(os.totalmem() / 2 ** 20),
    os: `${os.type()} ${os.release()}`,
    node: process.version,
    threadpoolSize: seen.workerPool.size,
    kernel: kernelOf(seen),
  };
}

module.exports = { machineInfo, availableProcessors };
