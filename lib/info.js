'use strict';
// What the add-on sees on this machine, read from the same places it reads
// them (the CPU's features, the affinity mask, the control groups, the
// resource limits, the RAM) and from the environment libuv sizes its worker
// pool by. The add-on exports no such query: these are the same rules,
// answered from JavaScript, and tests hold them against the add-on's
// fixtures.
const fs = require('node:fs');
const os = require('node:os');
const path = require('node:path');

// A small file's text, or null. Opened without blocking, as the add-on
// opens control files, so a FIFO where one should be cannot hang the caller.
function readText(file) {
  let fd;
  try {
    fd = fs.openSync(file, fs.constants.O_RDONLY | (fs.constants.O_NONBLOCK ?? 0));
    return fs.readFileSync(fd, 'latin1');
  } catch {
    return null;
  } finally {
    if (fd !== undefined) fs.closeSync(fd);
  }
}

// Plain decimal digits only, as the add-on parses control files.
function unsigned(text) {
  const trimmed = text?.trim();
  return trimmed && /^[0-9]+$/.test(trimmed) ? Number(trimmed) : null;
}

// The group path's parts, normalised lexically, never above the mount.
function pathParts(groupPath) {
  const parts = [];
  for (const part of groupPath.split('/')) {
    if (part === '' || part === '.') continue;
    if (part === '..') parts.pop();
    else parts.push(part);
  }
  return parts;
}

function smaller(a, b) {
  if (a === null) return b;
  if (b === null) return a;
  return Math.min(a, b);
}

// The smallest value over the process's group and its ancestors, in the
// controller's v1 hierarchy and the unified one; null when there is none.
function smallestOverGroups(root, controller) {
  const membership = readText(path.join(root, 'proc/self/cgroup'));
  if (membership === null) return null;
  const hierarchies = path.join(root, 'sys/fs/cgroup');
  const onPath = (mount, groupPath, read) => {
    const parts = pathParts(groupPath);
    let value = null;
    for (let depth = parts.length; depth >= 0; depth--) value = smaller(value, read(path.join(mount, ...parts.slice(0, depth))));
    return value;
  };
  let value = null;
  for (const line of membership.split('\n')) {
    const first = line.indexOf(':');
    const second = first < 0 ? -1 : line.indexOf(':', first + 1);
    if (second < 0) continue;
    const id = line.slice(0, first);
    const controllers = line.slice(first + 1, second);
    const groupPath = line.slice(second + 1);
    if (id === '0' && controllers === '') {
      value = smaller(value, onPath(hierarchies, groupPath, controller.v2));
      value = smaller(value, onPath(path.join(hierarchies, 'unified'), groupPath, controller.v2));
    } else if (controllers.split(',').includes(controller.name)) {
      const mount = [controllers, controller.name, controller.alias]
        .filter(Boolean)
        .map((name) => path.join(hierarchies, name))
        .find((dir) => fs.statSync(dir, { throwIfNoEntry: false })?.isDirectory());
      if (mount) value = smaller(value, onPath(mount, groupPath, controller.v1));
    }
  }
  return value;
}

// floor(limit / period), at least 1; null for no quota.
function quota(limit, period) {
  if (limit === null || period === null || period === 0) return null;
  return Math.max(1, Math.floor(limit / period));
}

const CPU = {
  name: 'cpu',
  alias: 'cpu,cpuacct',
  v1: (dir) => quota(unsigned(readText(path.join(dir, 'cpu.cfs_quota_us'))), unsigned(readText(path.join(dir, 'cpu.cfs_period_us')))),
  v2: (dir) => {
    const [limit, period] = (readText(path.join(dir, 'cpu.max')) ?? '').trim().split(/[ \t]+/);
    return limit === 'max' || period === undefined ? null : quota(unsigned(limit), unsigned(period));
  },
};

// Bytes; v1 writes "no limit" as a counter near 2^63, and 0 admits nothing.
function memoryLimit(text) {
  const bytes = unsigned(text);
  if (bytes === null || bytes >= 2 ** 62) return null;
  return Math.max(1, bytes);
}

const MEMORY = {
  name: 'memory',
  alias: '',
  v1: (dir) => memoryLimit(readText(path.join(dir, 'memory.limit_in_bytes'))),
  v2: (dir) => memoryLimit(readText(path.join(dir, 'memory.max'))),
};

// Soft limits of /proc/self/limits in bytes, null where unlimited.
function resourceLimits(root) {
  const text = readText(path.join(root, 'proc/self/limits')) ?? '';
  const soft = (label) => {
    const line = text.split('\n').find((l) => l.startsWith(label));
    return line ? unsigned(line.slice(label.length).trim().split(/\s+/)[0]) : null;
  };
  return { addressSpaceBytes: soft('Max address space'), dataBytes: soft('Max data size') };
}

// The kernel the add-on picks: the widest one the CPU and the operating
// system allow. Linux lists a flag in /proc/cpuinfo only when it also saves
// that register state, which is the test the add-on makes with XGETBV.
function kernel(root) {
  if (process.arch === 'arm64') return { name: 'neon', from: 'architecture' };
  if (process.arch !== 'x64') return { name: 'portable', from: 'architecture' };
  const cpuinfo = process.platform === 'linux' ? readText(path.join(root, 'proc/cpuinfo')) : null;
  if (cpuinfo === null) return { name: null, from: 'the CPU features are not readable here (avx512, avx2 or portable)' };
  const line = cpuinfo.split('\n').find((l) => /^flags\s*:/.test(l)) ?? '';
  const flags = new Set(line.replace(/^flags\s*:/, '').trim().split(/\s+/));
  const name = flags.has('avx512f') && flags.has('avx512vl') && flags.has('avx2') ? 'avx512' : flags.has('avx2') ? 'avx2' : 'portable';
  return { name, from: 'CPU features' };
}

// libuv's pool: UV_THREADPOOL_SIZE read once when the pool starts, as a C
// integer into an unsigned count (0 is 1; a negative one wraps to the
// largest), at most 1024; 4 when unset.
function workerPool(env) {
  const text = env.UV_THREADPOOL_SIZE;
  if (text === undefined) return { size: 4, from: 'default' };
  const n = Number.parseInt(text, 10) || 0;
  const size = n === 0 ? 1 : n < 0 || n > 1024 ? 1024 : n;
  return { size, from: 'UV_THREADPOOL_SIZE' };
}

const KiB = 1024;
const DEFAULT_MEMORY_COST = require('./rules.json').defaults.memoryCost;

/**
 * What the add-on sees here. `root` and `env` are for tests (a fixture root,
 * a given environment); callers use info().
 */
function readInfo({ root = '/', env = process.env } = {}) {
  const linux = process.platform === 'linux';
  const affinity = os.availableParallelism ? os.availableParallelism() : os.cpus().length;
  const cgroupQuota = linux ? smallestOverGroups(root, CPU) : null;
  const available = cgroupQuota === null ? affinity : Math.min(affinity, cgroupQuota);
  const limits = linux ? resourceLimits(root) : { addressSpaceBytes: null, dataBytes: null };
  const memory = {
    physicalBytes: os.totalmem(),
    cgroupBytes: linux ? smallestOverGroups(root, MEMORY) : null,
    ...limits,
  };
  memory.tightestBytes = Object.values(memory).reduce(smaller, null);
  const pool = workerPool(env);
  // One hash at a time per pool thread, each on one processor (p = 1) and
  // holding its memoryCost: more threads than processors only queue on the
  // CPU, more than the memory holds are refused with "Memory allocation error".
  const byMemory = Math.max(1, Math.floor(memory.tightestBytes / (DEFAULT_MEMORY_COST * KiB)));
  pool.suggested = Math.max(1, Math.min(available, byMemory));
  const { version } = JSON.parse(fs.readFileSync(path.join(__dirname, '..', 'package.json'), 'utf8'));
  return {
    package: version,
    runtime: `${typeof Bun !== 'undefined' ? `Bun ${Bun.version}` : `Node.js ${process.version}`} ${process.platform}-${process.arch}`,
    addon: addonFile(),
    kernel: kernel(root),
    processors: { affinity, cgroupQuota, available },
    memory,
    workerPool: pool,
  };
}

// The add-on file this process loaded: a platform package's from its
// name on (@fast-argon2/linux-x64/fast_argon2.node), a source build's
// relative to this package when inside it, else in full; null for none.
function addonFile() {
  try {
    require('./index.js');
  } catch {
    return null; // not built: the rest is still worth telling
  }
  const file = require('./native.js').loadedFile();
  if (!file) return null;
  const inModules = file.lastIndexOf(`node_modules${path.sep}@fast-argon2${path.sep}`);
  if (inModules >= 0) return file.slice(inModules + 'node_modules'.length + 1).split(path.sep).join('/');
  const relative = path.relative(path.join(__dirname, '..'), file);
  return relative.startsWith('..') ? file : relative;
}

/** What the add-on sees here: kernel, processors, memory limits, worker pool. */
function info() {
  return readInfo();
}

module.exports = { info, readInfo };
