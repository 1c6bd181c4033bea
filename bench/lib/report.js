'use strict';
// The printed table and the JSON file of one run.
const fs = require('node:fs');
const { OURS } = require('./targets');

function formatNumber(value) {
  const abs = Math.abs(value);
  if (abs >= 100) return value.toFixed(0);
  if (abs >= 10) return value.toFixed(1);
  if (abs >= 1) return value.toFixed(2);
  if (abs >= 0.1) return value.toFixed(3);
  return value.toFixed(4);
}

function formatValue(value, unit) {
  return `${formatNumber(value)} ${unit}`;
}

function runs(count) {
  return `${count} run${count === 1 ? '' : 's'}`;
}

function formatRatio(ratio) {
  return `${ratio >= 10 ? ratio.toFixed(1) : ratio.toFixed(2)}x`;
}

// Ours: the value. A peer: its value and the ratio ours/peer.
function cellText(row, key) {
  const cell = row.cells[key];
  if (!cell) return '';
  if (cell.status !== 'ok') return cell.status;
  const text = formatValue(cell.value, row.unit);
  const ratio = row.ratios[key];
  return key === OURS || ratio === undefined ? text : `${text}  ${formatRatio(ratio)}`;
}

function targetText(row, targets) {
  return targets
    .filter((t) => t.row === row.id)
    .map((t) => `${t.goal}: ${t.verdict}`)
    .join('; ');
}

function padTable(lines) {
  const widths = lines[0].map((_, i) => Math.max(...lines.map((line) => line[i].length)));
  const render = (line) =>
    line
      .map((text, i) => (i === 0 || i === line.length - 1 ? text.padEnd(widths[i]) : text.padStart(widths[i])))
      .join('   ')
      .trimEnd();
  const rule = widths.map((w) => '-'.repeat(w)).join('   ');
  return [render(lines[0]), rule, ...lines.slice(1).map(render)].join('\n');
}

function headerLines(result) {
  const m = result.machine;
  const peers = result.libraries
    .filter((lib) => lib.key !== OURS)
    .map((lib) => (lib.available ? `${lib.key} ${lib.version}` : `${lib.key} unavailable`));
  return [
    `fast-argon2 ${result.version}${result.revision ? ` (${result.revision})` : ''} benchmark, ${result.date}`,
    `cpu: ${m.cpuModel}, ${m.cores} cores; ${m.os}; node ${m.node}; ${m.memoryMiB} MiB RAM`,
    `kernel: ${m.kernel.name} (from ${m.kernel.source})`,
    `threads: min(p, ${m.availableProcessors}) per hash (available parallelism ${m.availableProcessors}); ` +
      `async pool: ${m.threadpoolSize} threads (UV_THREADPOOL_SIZE${process.env.UV_THREADPOOL_SIZE ? '' : ' default'})`,
    `peers: ${peers.join(', ')}`,
    `load average (1 min): ${result.load.before.toFixed(1)} before, ${result.load.after.toFixed(1)} after`,
    `medians of ${runs(result.settings.repeats)} (rows of 262144 KiB and more: ${result.settings.bigRepeats}; throughput: ` +
      `${result.settings.throughputRepeats}; memory: ${result.settings.memoryRepeats}; first hash: ${result.settings.firstRepeats} processes; ` +
      `8 KiB row: ${result.settings.tinyBatch} calls a run)` +
      (result.settings.quick ? ' [quick]' : ''),
  ];
}

function footnotes(result) {
  const notes = ['ratio = ours / peer (ms and MiB: lower is better; hash/s: higher is better)'];
  for (const lib of result.libraries) {
    if (lib.available) notes.push(`${lib.key}: ${lib.forms.latency}; throughput: ${lib.forms.throughput}`);
    else notes.push(`${lib.key}: unavailable (${lib.reason})`);
  }
  // Each reason for a missing cell once, with the rows it applies to.
  const rowsByNote = new Map();
  for (const row of result.rows) {
    for (const [key, cell] of Object.entries(row.cells)) {
      if (cell.status === 'ok' || cell.status === 'unavailable') continue;
      const note = `${cell.status} ${key}: ${cell.note}`;
      rowsByNote.set(note, [...(rowsByNote.get(note) || []), row.id]);
    }
  }
  for (const [note, ids] of rowsByNote) notes.push(`${note} (${ids.join(', ')})`);
  for (const row of result.rows.filter((r) => r.id === 'first-hash')) {
    const each = Object.entries(row.cells)
      .filter(([, cell]) => cell.firstOverWarm !== undefined)
      .map(([key, cell]) => `${key} ${formatRatio(cell.firstOverWarm)}`);
    if (each.length > 0) notes.push(`first hash / warm hashes of the same process, median of the processes: ${each.join(', ')}`);
  }
  const pools = result.rows.filter((row) => row.pool);
  if (pools.length > 0) {
    // Where hashes per second stop growing with the pool while the traffic
    // nears the machine's streaming bandwidth, memory is the limit.
    const traffic = pools.map((row) => {
      const each = Object.entries(row.cells)
        .filter(([, cell]) => cell.trafficGBps !== undefined)
        .map(([key, cell]) => `${key} ${cell.trafficGBps.toFixed(0)}`);
      return `pool ${row.pool}: ${each.join(', ')}`;
    });
    notes.push(`memory traffic of the throughput rows, GB/s (estimated as 3 t m KiB a hash): ${traffic.join('; ')}`);
  }
  return notes;
}

function formatReport(result) {
  const keys = result.libraries.map((lib) => lib.key);
  const lines = [['row', ...keys, 'targets']];
  for (const row of result.rows) lines.push([row.label, ...keys.map((key) => cellText(row, key)), targetText(row, result.targets)]);
  return [...headerLines(result), '', padTable(lines), '', ...footnotes(result)].join('\n');
}

function writeJson(file, result) {
  fs.writeFileSync(file, `${JSON.stringify(result, null, 2)}\n`);
}

module.exports = { formatReport, writeJson, formatNumber, runs };
