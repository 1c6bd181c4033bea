'use strict';
// The targets table (CMakePresets.json's vendor field): what is made from it
// is current, and each row holds what its platform's builds and checks read.
const test = require('node:test');
const assert = require('node:assert/strict');
const fs = require('node:fs');
const path = require('node:path');
const { TARGETS, folderOf, generatedFiles, generatedPresets, generatedReadme } = require('../../scripts/lib/targets.js');

const root = path.join(__dirname, '..', '..');

test('the presets and the platform tables are made from the targets table', () => {
  for (const { file, now, made } of generatedFiles()) {
    assert.equal(now, made, `${path.relative(root, file)} is stale: run node scripts/targets.js --write`);
  }
});

test('every row names files that exist and what its checks read', () => {
  const folders = TARGETS.map(folderOf);
  assert.equal(new Set(folders).size, folders.length, 'one row per folder');
  for (const t of TARGETS) {
    const folder = folderOf(t);
    if (t.toolchain) assert.ok(fs.existsSync(path.join(root, t.toolchain)), `${folder}: ${t.toolchain}`);
    assert.ok(t.docs?.system && t.docs.cpu && t.docs.libc, `${folder}: docs for the README`);
    if (t.platform === 'linux') assert.ok(t.elf?.machine && t.elf.loader, `${folder}: elf machine and loader`);
    if (t.emulated) assert.ok(t.emulated.qemu !== undefined && (t.libc === 'musl' ? t.emulated.bun && t.emulated.zigTarget : t.emulated.node && t.cross), `${folder}: what linux-cross runs`);
  }
});

test('the generators keep hand-written presets and cells and follow the rows', () => {
  const row = { platform: 'linux', arch: 'riscv64', libc: 'glibc', toolchain: 'cmake/riscv64.cmake', tests: {}, docs: { system: 'Linux', cpu: 'riscv64', libc: 'glibc 2.25+' } };
  const presets = generatedPresets({
    version: 6,
    vendor: { 'fast-argon2': { targets: [row] } },
    configurePresets: [{ name: 'base' }, { name: 'prebuild-linux-s390x' }, { name: 'tests-linux-riscv64', displayName: 'old' }],
    buildPresets: [{ name: 'avx2' }, { name: 'prebuild-linux-riscv64' }],
  });
  assert.deepEqual(presets.configurePresets.map((p) => p.name), ['base', 'prebuild-linux-s390x', 'tests-linux-riscv64', 'prebuild-linux-riscv64']);
  assert.equal(presets.configurePresets[2].toolchainFile, '${sourceDir}/cmake/riscv64.cmake');
  assert.deepEqual(presets.buildPresets.map((p) => p.name), ['avx2', 'tests-linux-riscv64', 'prebuild-linux-riscv64']);

  const readme = ['| platform | a | b | package | tested |', '|---|', '| Linux | x | y | `@fast-argon2/linux-x64` (note) | by hand |', '| Linux | old | old | `@fast-argon2/linux-gone` | x |', '| any | any | any | `@fast-argon2/source` | y |', ''].join('\n');
  const x64 = { platform: 'linux', arch: 'x64', libc: 'glibc', docs: { system: 'Linux', cpu: 'x64', libc: 'glibc 2.25+' } };
  assert.deepEqual(generatedReadme(readme, [x64, row]).split('\n').slice(2, 5), [
    '| Linux | x64 | glibc 2.25+ | `@fast-argon2/linux-x64` (note) | by hand |',
    '| Linux | riscv64 | glibc 2.25+ | `@fast-argon2/linux-riscv64` | |',
    '| any | any | any | `@fast-argon2/source` | y |',
  ]);
});
