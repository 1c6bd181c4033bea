#!/usr/bin/env node
'use strict';
// The targets table (CMakePresets.json's vendor field, scripts/lib/targets.js)
// and what is made from it.
// Usage: node scripts/targets.js --write   rewrites the presets and tables
//        node scripts/targets.js --check   fails, naming them, while one is stale
//        node scripts/targets.js missing-debs [folder ...]
//            the Debian packages of the cross compilers (of those rows, or
//            every row) that this machine lacks, one a line
//        node scripts/targets.js emulated glibc|musl
//            the rows linux-cross-tests.sh runs under qemu, one a line:
//            glibc: folder compiler deb qemu sysroot node-package
//            musl:  folder zig-target qemu-or-'' bun-package libstdc++-folder
const { spawnSync } = require('node:child_process');
const fs = require('node:fs');
const path = require('node:path');
const { TARGETS, folderOf, generatedFiles } = require('./lib/targets.js');

const root = path.join(__dirname, '..');
const [command, ...rest] = process.argv.slice(2);
const hasCommand = (name) => spawnSync('sh', ['-c', `command -v ${name}`], { stdio: 'ignore' }).status === 0;

if (command === '--write' || command === '--check') {
  const stale = generatedFiles().filter(({ now, made }) => now !== made);
  if (command === '--write') {
    for (const { file, made } of stale) fs.writeFileSync(file, made);
    for (const { file } of stale) console.log(`targets: wrote ${path.relative(root, file)}`);
  } else if (stale.length > 0) {
    console.error(`targets: ${stale.map(({ file }) => path.relative(root, file)).join(', ')} not made from the targets table: run node scripts/targets.js --write`);
    process.exit(1);
  }
} else if (command === 'missing-debs') {
  const rows = TARGETS.filter((t) => rest.length === 0 || rest.includes(folderOf(t)));
  const debs = new Set(rows.filter((t) => t.cross && !hasCommand(t.cross.compiler)).map((t) => t.cross.deb));
  for (const deb of debs) console.log(deb);
} else if (command === 'emulated' && (rest[0] === 'glibc' || rest[0] === 'musl')) {
  for (const t of TARGETS.filter((r) => r.emulated && r.libc === rest[0])) {
    const e = t.emulated;
    if (t.libc === 'glibc') {
      const triple = t.cross.compiler.replace(/-g\+\+$/, '');
      console.log([folderOf(t), t.cross.compiler, t.cross.deb, e.qemu, `/usr/${triple}`, e.node].join(' '));
    } else {
      console.log([folderOf(t), e.zigTarget, e.qemu || "''", e.bun, e.libstdcxx].join(' '));
    }
  }
} else {
  console.error('usage: node scripts/targets.js --write | --check | missing-debs [folder ...] | emulated glibc|musl');
  process.exit(2);
}
