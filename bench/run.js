#!/usr/bin/env node
'use strict';
// Benchmarks fast-argon2 against the Argon2 libraries Node.js programs use
// today (argon2, sodium-native, hash-wasm, Node.js's own crypto.argon2), and
// against an earlier build of ours when FAST_ARGON2_BENCH_BEFORE names one,
// side by side in one run, and prints one table of medians with the ratio
// ours/peer. Writes the run to results/<name>.json and draws it as
// results/<name>.svg.
//
//   npm run bench                 (from the package root: installs the peers first)
//   node bench/run.js --quick     (smoke run, one sample per row)
//   node bench/run.js --help
const { spawnSync } = require('node:child_process');
const fs = require('node:fs');
const os = require('node:os');
const path = require('node:path');
const { parseArgs } = require('./lib/args');
const { LIBRARIES, defaultLibraryKeys } = require('./lib/libraries');
const { startLibraries, stopLibraries } = require('./lib/library_process');
const { machineInfo } = require('./lib/machine');
const { ROWS, runRow, rowLabel } = require('./lib/rows');
const { rowRatios, evaluateTargets } = require('./lib/targets');
const { formatReport, writeJson } = require('./lib/report');
const { writeSvg } = require('./lib/svg');

const RESULTS_DIR = path.join(__dirname, 'results');

function selectRows(only) {
  if (!only) return ROWS;
  const unknown = only.filter((id) => !ROWS.some((row) => row.id === id));
  if (unknown.length > 0) throw new Error(`unknown row ${unknown.join(', ')} (try --list)`);
  return ROWS.filter((row) => only.includes(row.id));
}

// The commit the add-on was built from, "-dirty" when the tree had changes.
function sourceRevision() {
  const git = spawnSync('git', ['-C', path.join(__dirname, '..'), 'describe', '--always', '--dirty'], { encoding: 'utf8' });
  return git.status === 0 ? git.stdout.trim() : null;
}

function describeLibrary(lib) {
  const { key, available, version, reason, forms } = lib;
  return available ? { key, available, version, forms } : { key, available, reason };
}

async function main() {
  const settings = parseArgs(process.argv.slice(2));
  if (settings.help) return console.log(settings.help);
  if (settings.listRows) return ROWS.forEach((row) => console.log(`${row.id.padEnd(16)} ${rowLabel(row, { concurrency: 32 })}`));

  const unknownLibs = (settings.libs || []).filter((key) => !LIBRARIES.some((lib) => lib.key === key));
  if (unknownLibs.length > 0) throw new Error(`unknown library ${unknownLibs.join(', ')}`);
  const selected = selectRows(settings.only);
  const libs = await startLibraries(settings.libs || defaultLibraryKeys());
  // Other work on the machine shows in the figures; record how busy it was.
  const loadBefore = os.loadavg()[0];
  const rows = [];
  try {
    for (const row of selected) {
      process.stderr.write(`measuring ${row.id}...\n`);
      const measured = await runRow(row, libs, settings);
      rows.push({ ...measured, ratios: rowRatios(measured) });
    }
  } finally {
    stopLibraries(libs);
  }
  const result = {
    version: require('../package.json').version,
    revision: sourceRevision(),
    date: new Date().toISOString(),
    machine: machineInfo(),
    load: { before: loadBefore, after: os.loadavg()[0] },
    settings,
    libraries: libs.map(describeLibrary),
    rows,
    targets: evaluateTargets(rows),
  };
  console.log(formatReport(result));

  if (settings.write) {
    fs.mkdirSync(RESULTS_DIR, { recursive: true });
    const base = path.join(RESULTS_DIR, settings.name);
    writeJson(`${base}.json`, result);
    writeSvg(`${base}.svg`, result);
    console.log(`\nwrote ${path.relative(process.cwd(), base)}.json and .svg`);
  }
}

main().catch((error) => {
  console.error(`bench: ${error.message}`);
  process.exitCode = 1;
});
