'use strict';
// The goals the add-on is held to, each read off one run: a ratio ours/peer
// of medians measured side by side, or an absolute bound on our own value.
const TARGETS = [
  { row: 'defaults', peer: 'argon2', op: '<=', bound: 0.22 },
  { row: 'defaults', peer: 'sodium-native', op: '<=', bound: 0.35 },
  { row: 'per-pass', peer: 'sodium-native', op: '<=', bound: 0.55 },
  { row: 'm65536-t3-p4', peer: 'argon2', op: '<=', bound: 0.28 },
  { row: 'throughput', peer: 'argon2', op: '>=', bound: 3 },
  { row: 'throughput-cpus', peer: 'argon2', op: '>=', bound: 2.2 },
  // The hash's own 19 MiB of blocks plus 8 MiB for code, allocator and the rest.
  { row: 'memory', peer: null, op: '<=', bound: 19 + 8, text: '19 + 8 MiB' },
  { row: 'm2097152-t1-p4', peer: 'argon2', op: '<=', bound: 0.25 },
  { row: 'm1048576-t1', peer: 'sodium-native', op: '<=', bound: 0.35 },
  // Our cost per block at 1 GiB against ours at 64 MiB, both t=1 p=1: fresh
  // pages and misses to memory may not make a large hash dearer per block.
  { row: 'm1048576-t1', per: { row: 'm65536-t1', scale: 65536 / 1048576 }, op: '<=', bound: 1.5, text: '1.5x per block of 65536 KiB' },
  // A process's first hash against its warm ones (cell.firstOverWarm).
  { row: 'first-hash', field: 'firstOverWarm', op: '<=', bound: 1.5, text: '1.5x its warm hashes' },
  // The WebAssembly build against the WebAssembly peer: `of` names the
  // column held to the bound in place of the add-on's.
  { row: 'defaults', of: 'fast-argon2/wasm', peer: 'hash-wasm', op: '<=', bound: 0.36 },
  // 65536 KiB is the argon2 package's default: the kept instance serves
  // repeated hashes of it without growing linear memory again.
  { row: 'm65536-t3-p4', of: 'fast-argon2/wasm', peer: 'hash-wasm', op: '<=', bound: 0.45 },
];

const OURS = 'fast-argon2';

function compare(value, op, bound) {
  return op === '<=' ? value <= bound : value >= bound;
}

// Ratio ours/peer for every peer with a result in this row.
function rowRatios(row) {
  const ours = row.cells[OURS];
  const ratios = {};
  if (!ours || ours.status !== 'ok') return ratios;
  for (const [key, cell] of Object.entries(row.cells)) {
    if (key !== OURS && cell.status === 'ok' && cell.value > 0) ratios[key] = ours.value / cell.value;
  }
  return ratios;
}

function ratioOf(row, key, peer) {
  const a = row.cells[key];
  const b = row.cells[peer];
  return a && b && a.status === 'ok' && b.status === 'ok' && b.value > 0 ? a.value / b.value : null;
}

// Each target with its measured figure and 'pass', 'miss' or 'n/a'.
function evaluateTargets(rows) {
  return TARGETS.map((target) => {
    const row = rows.find((r) => r.id === target.row);
    let measured = null;
    const own = row && row.cells[OURS] && row.cells[OURS].status === 'ok' ? row.cells[OURS] : null;
    if (row && target.of) measured = ratioOf(row, target.of, target.peer);
    else if (target.field) measured = own ? own[target.field] : null;
    else if (target.per) {
      const other = rows.find((r) => r.id === target.per.row);
      const base = other && other.cells[OURS] && other.cells[OURS].status === 'ok' ? other.cells[OURS].value : null;
      measured = own && base ? (own.value * target.per.scale) / base : null;
    }
    else if (row && target.peer) measured = row.ratios[target.peer] ?? null;
    else if (row && row.cells[OURS] && row.cells[OURS].status === 'ok') measured = row.cells[OURS].value;
    const verdict = measured === null ? 'n/a' : compare(measured, target.op, target.bound) ? 'pass' : 'miss';
    let goal = target.peer ? `${target.op} ${target.bound.toFixed(2)}x ${target.peer}` : `${target.op} ${target.text}`;
    if (target.of) goal = `${target.of} ${goal}`;
    return { ...target, goal, measured, verdict };
  });
}

module.exports = { TARGETS, OURS, rowRatios, evaluateTargets };
