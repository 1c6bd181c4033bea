'use strict';
// What the numbers were measured on: CPU, processor counts, Node.js, the
// worker pool and the Argon2 kernel our engine runs.
const { spawnSync } = require('node:child_process');
const fs = require('node:fs');
const os = require('node:os');
const path = require('node:path');

const { addonOverride } = require('./libraries');

const PACKAGE_ROOT = path.join(__dirname, '..', '..');
// The micro-benchmark built beside the add-on that is measured.
const ENGINE_BENCH = path.join(addonOverride() ? path.dirname(addonOverride()) : path.join(PACKAGE_ROOT, 'build'), 'engine_bench');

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

// The kernel the engine would pick on this CPU. The kernel only lists a flag
// here when it also saves that register state, so these are usable features.
function kernelFromCpuFeatures(flags = cpuFlags()) {
  if (process.arch === 'arm64') return 'neon';
  if (flags.has('avx512f') && flags.has('avx512vl') && flags.has('avx2')) return 'avx512';
  if (flags.has('avx2')) return 'avx2';
  return 'portable';
}

// The engine's micro-benchmark knows which kernels the engine can run here;
// read it when that binary has been built (`node scripts/build.js --tests`).
// A test list that opens with the kernel's name ("kernel: avx2" or a bare
// "avx2") is taken at its word. Otherwise its Compress/<kernel> entries list
// the kernels this CPU supports from plainest to widest, and the engine runs
// the widest one it supports, so the last entry names it. Returns null when
// the binary is absent or names no kernel.
function kernelFromEngineBench(binary = ENGINE_BENCH) {
  if (!fs.existsSync(binary)) return null;
  const run = spawnSync(binary, ['--benchmark_list_tests'], { encoding: 'utf8', timeout: 10000 });
  if (run.status !== 0 || !run.stdout) return null;
  const lines = run.stdout.split('\n').map((line) => line.trim()).filter(Boolean);
  const first = lines[0] || '';
  const labelled = first.match(/^kernel\s*[:=]?\s*([A-Za-z0-9_-]+)$/i);
  if (labelled) return labelled[1];
  if (/^[A-Za-z0-9_-]+$/.test(first) && !first.startsWith('BM_')) return first;
  const supported = lines.map((line) => line.match(/^Compress\/([A-Za-z0-9_-]+)$/)).filter(Boolean);
  return supported.length > 0 ? supported[supported.length - 1][1] : null;
}

// The one place the kernel name is determined: the add-on itself exposes no
// JavaScript hook for it.
function detectKernel() {
  const fromBench = kernelFromEngineBench();
  if (fromBench) return { name: fromBench, source: 'build/engine_bench' };
  return { name: kernelFromCpuFeatures(), source: 'CPU features' };
}

// A CPU quota of this process's cgroup v2 group or an ancestor, as whole
// processors, or null when none is set.
function cgroupQuota() {
  const own = (readText('/proc/self/cgroup') || '').split('\n').find((l) => l.startsWith('0::'));
  if (!own) return null;
  let quota = null;
  for (let dir = path.join('/sys/fs/cgroup', own.slice(3)); dir.startsWith('/sys/fs/cgroup'); dir = path.dirname(dir)) {
    const [limit, period] = (readText(path.join(dir, 'cpu.max')) || 'max').trim().split(/\s+/);
    if (limit !== 'max' && Number(period) > 0) {
      const whole = Math.max(1, Math.floor(Number(limit) / Number(period)));
      quota = quota === null ? whole : Math.min(quota, whole);
    }
    if (dir === '/sys/fs/cgroup') break;
  }
  return quota;
}

// Processors this process may run on: the affinity mask, capped by a quota.
// The engine fills min(p, this) lanes at a time.
function availableProcessors() {
  const affinity = os.availableParallelism ? os.availableParallelism() : os.cpus().length;
  const quota = cgroupQuota();
  return quota === null ? affinity : Math.min(affinity, quota);
}

function threadpoolSize() {
  const size = Number(process.env.UV_THREADPOOL_SIZE);
  return Number.isInteger(size) && size > 0 ? size : 4;
}

function machineInfo() {
  const cpus = os.cpus();
  const flags = cpuFlags();
  return {
    cpuModel: cpus.length > 0 ? cpus[0].model.trim() : 'unknown',
    cores: cpus.length,
    availableProcessors: availableProcessors(),
    simd: ['avx512f', 'avx512vl', 'avx2'].filter((f) => flags.has(f)),
    memoryMiB: Math.round(os.totalmem() / 2 ** 20),
    os: `${os.type()} ${os.release()}`,
    node: process.version,
    threadpoolSize: threadpoolSize(),
    kernel: detectKernel(),
  };
}

module.exports = { machineInfo, detectKernel, kernelFromCpuFeatures, kernelFromEngineBench, availableProcessors };
