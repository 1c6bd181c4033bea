'use strict';
// What the add-on sees on this machine, read from the same places it reads
// them (the CPU's features, the affinity mask, the control groups, the
// resource limits, the RAM) and from the environment libuv sizes its worker
// pool by. The add-on exports no such query (its exports are the API, and
// fixed), and the WebAssembly build of the core, which the helpers ask for
// a stored string's reading and the limits (core-answers.js), cannot answer
// this one: its kernels are wasm32's, not this CPU's, and its platform
// layer reads no files. So these are the same rules, answered from
// JavaScript, and tests hold them against the add-on's fixtures.
const fs = require('node:fs');
const os = require('node:os');
const path = require('node:path');

// A small file's text, or null. Opened without blocking, as the add-on
// opens control files, so a FIFO where one should be cannot hang the caller.
// Read in one go where it fits (the WebAssembly build reads some of these
// files before each large hash).
const readBuffer = Buffer.alloc(16384);
function readText(file) {
  let fd;
  try {
    fd = fs.openSync(file, fs.constants.O_RDONLY | (fs.constants.O_NONBLOCK ?? 0));
    let text = '';
    for (let n; (n = fs.readSync(fd, readBuffer, 0, readBuffer.length, null)) > 0; ) text += readBuffer.toString('latin1', 0, n);
    return text;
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

function smallerNumber(a, b) {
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
    for (let depth = parts.length; depth >= 0; depth--) value = smallerNumber(value, read(path.join(mount, ...parts.slice(0, depth))));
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
      value = smallerNumber(value, onPath(hierarchies, groupPath, controller.v2));
      value = smallerNumber(value, onPath(path.join(hierarchies, 'unified'), groupPath, controller.v2));
    } else if (controllers.split(',').includes(controller.name)) {
      const mount = [controllers, controller.name, controller.alias]
        .filter(Boolean)
        .map((name) => path.join(hierarchies, name))
        .find((dir) => fs.statSync(dir, { throwIfNoEntry: false })?.isDirectory());
      if (mount) value = smallerNumber(value, onPath(mount, groupPath, controller.v1));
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

// The number after `key` on its own line of a "key value" file
// (memory.stat, meminfo, status), or null.
function valueOf(text, key) {
  const line = (text ?? '').split('\n').find((l) => l.startsWith(key) && /[ \t]/.test(l[key.length] ?? ''));
  return line === undefined ? null : unsigned(line.slice(key.length).trim().split(' ')[0]);
}

// What a limited group has left: its limit less what it holds, less the
// file pages the kernel drops before it would kill; null where there is no
// limit or its use cannot be read. As the add-on weighs it.
function groupRoom(dir, limitFile, usageFile, inactiveKey) {
  const limit = memoryLimit(readText(path.join(dir, limitFile)));
  const used = unsigned(readText(path.join(dir, usageFile)));
  if (limit === null || used === null) return null;
  const inactive = valueOf(readText(path.join(dir, 'memory.stat')), inactiveKey) ?? 0;
  return Math.max(0, limit - Math.max(0, used - inactive));
}

const MEMORY_ROOM = {
  name: 'memory',
  alias: '',
  // v1 counts the group's descendants in its use; the "total_" figures do too.
  v1: (dir) => groupRoom(dir, 'memory.limit_in_bytes', 'memory.usage_in_bytes', 'total_inactive_file'),
  v2: (dir) => groupRoom(dir, 'memory.max', 'memory.current', 'inactive_file'),
};

const KiB = 1024;

// The room a fresh piece of working memory is weighed against now, as the
// add-on's admission weighs it: the least of the room the groups have left,
// the memory the machine has available, and each limit less this process's
// use of the same name (resident set, address space, data and stack).
function memoryRoom(root, memory, linux) {
  if (!linux) return memory.tightestBytes;
  const status = readText(path.join(root, 'proc/self/status'));
  const kib = (key) => {
    const value = valueOf(status, key);
    return value === null ? 0 : value * KiB;
  };
  const under = (limit, used) => (limit === null ? null : Math.max(0, limit - used));
  return [
    under(smallerNumber(memory.cgroupBytes, memory.physicalBytes), kib('VmRSS:')),
    smallestOverGroups(root, MEMORY_ROOM),
    availableMemory(root),
    under(memory.addressSpaceBytes, kib('VmSize:')),
    under(memory.dataBytes, kib('VmData:') + kib('VmStk:')),
  ].reduce(smallerNumber, null);
}

// What the system can still hand out without swapping (MemAvailable), or null.
function availableMemory(root) {
  const kib = valueOf(readText(path.join(root, 'proc/meminfo')), 'MemAvailable:');
  return kib === null ? null : kib * KiB;
}

// Deno asks before a program reads files or the RAM (and prompts on a
// terminal): what it has not been granted is left unknown, never asked for.
function granted(descriptor) {
  if (typeof Deno === 'undefined') return true;
  try {
    return Deno.permissions.querySync(descriptor).state === 'granted';
  } catch {
    return false;
  }
}

/**
 * The figures the add-on weighs working memory against, for the
 * WebAssembly build, which cannot read them itself: the group's limit and
 * room, the available memory, the RAM and the process's resident set, in
 * bytes, null where unknown (lib/wasm/engine.js hands them to the module).
 */
function memoryReading({ root = '/' } = {}) {
  const linux = process.platform === 'linux';
  const groups = linux && granted({ name: 'read', path: path.join(root, 'proc') }) && granted({ name: 'read', path: path.join(root, 'sys/fs/cgroup') });
  return {
    cgroupBytes: groups ? smallestOverGroups(root, MEMORY) : null,
    cgroupRoomBytes: groups ? smallestOverGroups(root, MEMORY_ROOM) : null,
    availableBytes: linux && granted({ name: 'read', path: path.join(root, 'proc/meminfo') }) ? availableMemory(root) : null,
    physicalBytes: granted({ name: 'sys', kind: 'systemMemoryInfo' }) ? os.totalmem() : null,
    residentBytes: typeof process.memoryUsage.rss === 'function' ? process.memoryUsage.rss() : process.memoryUsage().rss,
  };
}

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

const rules = require('./rules.json');
const { likelyKey } = require('./likely-key.js');

/**
 * The worker pool for hashes of `memoryCost` KiB and `parallelism` lanes:
 * as many as keep the processors busy (each hash runs min(parallelism,
 * available) threads), and no more than the room holds at once: an
 * asynchronous hash beyond it waits for room off the pool (at most
 * maxMemoryWaitMs), so more threads would only idle. At least 1.
 * `fits` is how many such hashes the room holds (0: not even one).
 * `info` and `fast-argon2 bench` both size by this.
 */
function poolSize({ available, roomBytes, memoryCost, parallelism }) {
  const byProcessors = Math.max(1, Math.floor(available / Math.min(parallelism, available)));
  const fits = roomBytes === null ? Infinity : Math.floor(roomBytes / (memoryCost * KiB));
  const size = Math.max(1, Math.min(byProcessors, fits));
  return { size, fits, limitedBy: fits < byProcessors ? 'memory' : 'processors' };
}

function invalidArg(message) {
  return Object.assign(new Error(message), { code: 'InvalidArg' });
}

// The cost a pool is sized for: a whole number in the range hash takes.
function cost(given, key, fallback, least, most) {
  const value = given?.[key];
  if (value === undefined) return fallback;
  if (!Number.isSafeInteger(value) || value < least || value > most) {
    throw invalidArg(`${key} must be a whole number from ${least} to ${most}, got ${typeof value === 'string' ? JSON.stringify(value) : String(value)}`);
  }
  return value;
}

function readPoolCost(given) {
  if (given !== undefined && given !== null && typeof given !== 'object') {
    throw invalidArg(`info takes an object ({ memoryCost, parallelism }), got ${typeof given}`);
  }
  for (const key of Object.keys(given ?? {})) {
    if (key !== 'memoryCost' && key !== 'parallelism') {
      const meant = likelyKey(key, ['memoryCost', 'parallelism']);
      throw invalidArg(`Unknown key ${JSON.stringify(key)}${meant}: info takes memoryCost and parallelism, the cost of the hashes to size the pool for`);
    }
  }
  const parallelism = cost(given, 'parallelism', rules.defaults.parallelism, 1, rules.limits.maxLanes);
  const memoryCost = cost(given, 'memoryCost', rules.defaults.memoryCost, rules.limits.minMemoryCost, 4294967295);
  if (memoryCost < rules.limits.minMemoryCost * parallelism) {
    throw invalidArg(`memoryCost must be at least ${rules.limits.minMemoryCost} x parallelism, got ${memoryCost} for ${parallelism}`);
  }
  return { memoryCost, parallelism };
}

/**
 * What the add-on sees here, the pool sized for hashes of `memoryCost` KiB
 * and `parallelism` lanes (the defaults' where absent). `root` and `env`
 * are for tests (a fixture root, a given environment); callers use info().
 */
function readInfo({ root = '/', env = process.env, memoryCost, parallelism } = {}) {
  const poolCost = readPoolCost({ memoryCost, parallelism });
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
  memory.tightestBytes = Object.values(memory).reduce(smallerNumber, null);
  memory.roomBytes = memoryRoom(root, memory, linux);
  // One hash at a time per pool thread, each holding its memoryCost: more
  // threads than the processors keep busy only queue on the CPU, hashes
  // beyond what the room holds wait for it without a thread.
  const { size: suggested, fits, limitedBy } = poolSize({ available, roomBytes: memory.roomBytes, ...poolCost });
  const pool = {
    ...workerPool(env),
    suggested,
    ...poolCost,
    fits: Number.isFinite(fits) ? fits : null,
    limitedBy,
    memoryWaitMs: rules.limits.maxMemoryWaitMs,
  };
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

/**
 * What the add-on sees here: kernel, processors, memory limits and room,
 * and the worker pool, its size suggested for hashes of `memoryCost` KiB
 * and `parallelism` lanes (default: the add-on's defaults).
 */
function info(cost) {
  return readInfo(readPoolCost(cost));
}

module.exports = { info, readInfo, poolSize, memoryReading };
