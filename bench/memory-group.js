#!/usr/bin/env node
'use strict';
// Hashing in a real memory cgroup, as in a container: processes of one group
// started together (does any get OOM-killed?), and one process bursting more
// hashes than its group holds at once (do they all finish, and does a file
// read issued mid-burst still get a worker thread?). Needs root and a memory
// controller (cgroup v1, or v2 with memory in the root's subtree_control).
//
//   node bench/memory-group.js [--addon FILE] [--rounds N] [--only processes|burst] [--prefix NAME]
//
// Each group is named NAME-<pid>-<case> (NAME fast-argon2-bench by default),
// nested where this process may make one, and removed afterwards.
const { spawn, spawnSync } = require('node:child_process');
const fs = require('node:fs');
const os = require('node:os');
const path = require('node:path');

const MiB = 1024; // KiB

function option(name, fallback) {
  const at = process.argv.indexOf(`--${name}`);
  return at > 0 ? process.argv[at + 1] : fallback;
}

const addonFile = path.resolve(option('addon', path.join(__dirname, '..', 'build', 'fast_argon2.node')));

// The directory a new memory group goes in, and how to set its limit.
function groupRoot() {
  const v2 = '/sys/fs/cgroup';
  try {
    if (fs.readFileSync(path.join(v2, 'cgroup.subtree_control'), 'utf8').split(/\s+/).includes('memory')) {
      return { dir: v2, limitFile: 'memory.max', extra: { 'memory.swap.max': '0' } };
    }
  } catch {
    // not unified, or no memory controller there
  }
  const line = fs.readFileSync('/proc/self/cgroup', 'utf8').split('\n').find((l) => l.split(':')[1]?.split(',').includes('memory'));
  const mount = fs.readFileSync('/proc/self/mountinfo', 'utf8').split('\n').map((l) => l.split(' '))
    .find((f) => f[f.indexOf('-') + 1] === 'cgroup' && f.at(-1).split(',').includes('memory'));
  if (!line || !mount) throw new Error('no memory cgroup controller here');
  let own = line.slice(line.indexOf(':', line.indexOf(':') + 1) + 1);
  if (mount[3] !== '/' && own.startsWith(mount[3])) own = own.slice(mount[3].length);
  return { dir: path.join(mount[4], own), limitFile: 'memory.limit_in_bytes', extra: { 'memory.memsw.limit_in_bytes': null } };
}

function makeGroup(name, bytes) {
  const root = groupRoot();
  const dir = path.join(root.dir, `${option('prefix', 'fast-argon2-bench')}-${process.pid}-${name}`);
  fs.mkdirSync(dir);
  fs.writeFileSync(path.join(dir, root.limitFile), String(bytes));
  for (const [file, value] of Object.entries(root.extra)) {
    try {
      fs.writeFileSync(path.join(dir, file), value ?? String(bytes));
    } catch {
      // no swap accounting
    }
  }
  return {
    dir,
    spawn: (args, env) => spawn('sh', ['-c', 'echo $$ > "$0/cgroup.procs" && exec "$@"', dir, process.execPath, __filename, ...args, '--addon', addonFile],
      { stdio: ['ignore', 'pipe', 'pipe'], env: { ...process.env, ...env } }),
    remove: () => {
      for (let i = 0; i < 50; i++) {
        try {
          return fs.rmdirSync(dir);
        } catch {
          spawnSync('sleep', ['0.1']);
        }
      }
    },
  };
}

function finished(child) {
  return new Promise((resolve) => {
    let out = '';
    let err = '';
    child.stdout.on('data', (c) => (out += c));
    child.stderr.on('data', (c) => (err += c));
    child.on('exit', (status, signal) => {
      const line = out.split('\n').find((l) => l.startsWith('{'));
      resolve({ status, signal, report: line ? JSON.parse(line) : null, err: err.slice(0, 300) });
    });
  });
}

async function settle(call) {
  const started = performance.now();
  try {
    await call();
    return { ok: true, ms: performance.now() - started };
  } catch (err) {
    return { ok: false, message: err.message, ms: performance.now() - started };
  }
}

// In the group: one hash of `mib` MiB, its outcome as a JSON line.
async function hasher(mib) {
  const addon = require(addonFile);
  const r = await settle(() => addon.hash('pw', { memoryCost: Number(mib) * MiB, timeCost: 1 }));
  process.stdout.write(`${JSON.stringify(r)}\n`);
}

// In the group: `count` hashes of `mib` MiB at once on the pool, and a file
// read issued `delayMs` into the burst.
async function burst(count, mib, delayMs) {
  const addon = require(addonFile);
  const file = path.join(fs.mkdtempSync(path.join(os.tmpdir(), 'fast-argon2-read-')), 'file');
  fs.writeFileSync(file, 'x'.repeat(4096));
  const started = performance.now();
  const hashes = Array.from({ length: Number(count) }, () => settle(() => addon.hash('pw', { memoryCost: Number(mib) * MiB, timeCost: 1 })));
  await new Promise((resolve) => setTimeout(resolve, Number(delayMs)));
  const read = await settle(() => fs.promises.readFile(file));
  fs.rmSync(path.dirname(file), { recursive: true });
  const results = await Promise.all(hashes);
  const refused = results.filter((r) => !r.ok);
  process.stdout.write(`${JSON.stringify({
    finished: results.length - refused.length,
    refused: refused.length,
    messages: [...new Set(refused.map((r) => r.message))],
    readMs: Math.round(read.ms * 10) / 10,
    totalMs: Math.round(performance.now() - started),
  })}\n`);
}

async function processes(rounds) {
  for (const [count, mib] of [[2, 600], [3, 400]]) {
    const tally = { ok: 0, refused: 0, killed: 0, other: 0 };
    for (let round = 0; round < rounds; round++) {
      const group = makeGroup(`p${count}x${mib}-${round}`, 1 << 30);
      try {
        const outcomes = await Promise.all(Array.from({ length: count }, () => finished(group.spawn(['hasher', String(mib)]))));
        for (const o of outcomes) {
          if (o.signal === 'SIGKILL' || o.status === 137) tally.killed++;
          else if (o.report?.ok) tally.ok++;
          else if (o.report && /Memory allocation error/.test(o.report.message)) tally.refused++;
          else tally.other++, console.error(o);
        }
      } finally {
        group.remove();
      }
    }
    console.log(`1 GiB group, ${count} processes x ${mib} MiB, ${rounds} rounds: ${tally.ok} hashed, ${tally.refused} refused, ${tally.killed} OOM-killed${tally.other ? `, ${tally.other} other` : ''}`);
  }
}

async function bursts(rounds) {
  for (let round = 0; round < rounds; round++) {
    const group = makeGroup(`burst-${round}`, 512 << 20);
    try {
      const o = await finished(group.spawn(['burst', '64', '64', '20'], { UV_THREADPOOL_SIZE: '16' }));
      console.log(`512 MiB group, pool 16, 64 x 64 MiB at once: ${o.report ? JSON.stringify(o.report) : `no report (${o.signal ?? o.status}) ${o.err}`}`);
    } finally {
      group.remove();
    }
  }
}

async function main() {
  const mode = process.argv[2];
  if (mode === 'hasher') return hasher(process.argv[3]);
  if (mode === 'burst') return burst(process.argv[3], process.argv[4], process.argv[5]);
  const rounds = Number(option('rounds', '5'));
  const only = option('only');
  console.log(`add-on: ${addonFile}`);
  if (!only || only === 'processes') await processes(rounds);
  if (!only || only === 'burst') await bursts(Math.min(rounds, 3));
}

main();
