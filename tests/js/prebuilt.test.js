'use strict';
// The prebuilt add-ons under prebuilds/ (written by `npm run prebuild`) are
// self-contained: a glibc one needs only libc, libgcc_s and the loader and
// no glibc symbol newer than 2.25 (getrandom, explicit_bzero); a musl one needs only musl's libc, no
// glibc symbol version and no static TLS (musl's dlopen refuses it). Each is
// built for its folder's architecture and byte order and exports only its
// entry point. Read from the files with readelf and objdump.
const test = require('node:test');
const assert = require('node:assert/strict');
const { execFileSync } = require('node:child_process');
const fs = require('node:fs');
const path = require('node:path');
const { userDocs } = require('../../scripts/ci/readme-samples.js');

const { TARGETS, folderOf } = require('../../scripts/lib/targets.js');

const prebuilds = path.join(__dirname, '..', '..', 'prebuilds');
const GLIBC_FLOOR = [2, 25];
// Each row's readelf machine, byte order and loader: the targets table.
const allowedLibraries = (row) =>
  row.libc === 'musl'
    ? // musl is one file, libc and loader at once, which answers to both names.
      ['libc.so', row.elf.loader]
    : ['libc.so.6', 'libgcc_s.so.1', row.elf.loader];

// ELF files only: the Windows add-on is checked by scripts/checks/windows-binary.sh.
const files = TARGETS.filter((row) => row.platform === 'linux')
  .map((row) => ({ row, folder: folderOf(row), file: path.join(prebuilds, folderOf(row), 'fast_argon2.node') }))
  .filter(({ file }) => fs.existsSync(file));

const tool = (name, args) => execFileSync(name, args, { encoding: 'utf8' });

// Every symbol version a file asks of glibc, with the symbols asking for the
// newest one (what sets its floor).
function glibcVersions(file) {
  const versions = new Map();
  for (const line of tool('objdump', ['-T', file]).split('\n')) {
    // POWER adds a column (st_other, "0x60") before the name.
    const match = /\(?GLIBC_(\d+)\.(\d+)(?:\.\d+)?\)?\s+(?:0x[0-9a-f]+\s+)?(\S+)$/.exec(line.trim());
    if (!match) continue;
    const key = `${match[1]}.${match[2]}`;
    versions.set(key, [...(versions.get(key) || []), match[3]]);
  }
  return versions;
}
const newer = (a, [major, minor]) => a[0] > major || (a[0] === major && a[1] > minor);

const skip =
  (process.platform === 'win32' && 'ELF tools; the Windows tests check the PE file') ||
  (process.platform === 'darwin' && 'ELF tools, which macOS lacks') ||
  (files.length === 0 && 'no prebuilds/: run npm run prebuild');
test('prebuilt add-ons are self-contained and load on glibc 2.25 or musl', { skip }, (t) => {
  for (const { row, folder, file } of files) {
    const { arch, libc } = row;
    const header = tool('readelf', ['-h', file]);
    assert.match(header, new RegExp(`Machine:\\s+${row.elf.machine}`), `${folder}: built for ${arch}`);
    const order = row.elf.bigEndian ? 'big endian' : 'little endian';
    assert.match(header, new RegExp(`Data:.*${order}`), `${folder}: ${order}`);

    const dynamic = tool('readelf', ['-d', file]);
    const needed = [...dynamic.matchAll(/\(NEEDED\)\s+Shared library: \[([^\]]+)\]/g)].map((m) => m[1]);
    assert.deepEqual(needed.filter((lib) => !allowedLibraries(row).includes(lib)), [], `${folder} needs only ${needed.join(' ')}`);

    const exported = tool('nm', ['-D', '--defined-only', file]).trim().split('\n').map((l) => l.trim().split(/\s+/).pop());
    assert.deepEqual(exported, ['napi_register_module_v1'], `${folder} exports only its entry point`);

    const versions = glibcVersions(file);
    if (libc === 'musl') {
      assert.deepEqual([...versions.keys()], [], `${folder}: no glibc symbol version`);
      assert.doesNotMatch(dynamic, /STATIC_TLS/, `${folder}: no initial-exec TLS, which musl's dlopen refuses`);
      t.diagnostic(`${folder}: needs ${needed.join(' ')}; musl`);
      continue;
    }
    const tooNew = [...versions].filter(([v]) => newer(v.split('.').map(Number), GLIBC_FLOOR));
    assert.deepEqual(tooNew, [], `${folder}: no glibc symbol newer than ${GLIBC_FLOOR.join('.')}`);
    assert.ok(versions.size > 0, `${folder}: objdump shows its glibc symbols`);
    const [floor, setBy] = [...versions].sort(([a], [b]) => (newer(a.split('.').map(Number), b.split('.').map(Number)) ? -1 : 1))[0];
    t.diagnostic(`${folder}: needs ${needed.join(' ')}; glibc floor ${floor}, set by ${setBy.sort().join(' ')}`);
  }
});

// The README and its docs/ pages give one glibc floor, the files' (the
// README once said 2.25 in one place and 2.28 in another).
test('every glibc version the README and docs/ give as a floor is the files\' floor', () => {
  const floorsIn = (text) => [...text.matchAll(/glibc (\d+\.\d+)\+|no glibc (?:symbol )?newer than (\d+\.\d+)|glibc (\d+\.\d+) or later/g)].map((m) => m[1] ?? m[2] ?? m[3]);
  const pages = userDocs(path.join(__dirname, '..', '..')).map((page) => [path.basename(page), floorsIn(fs.readFileSync(page, 'utf8'))]);
  assert.ok(pages.find(([page]) => page === 'README.md')[1].length > 0, 'the README names the floor');
  assert.deepEqual([...new Set(pages.flatMap(([, floors]) => floors))], [GLIBC_FLOOR.join('.')]);
});

// Hardening (cmake/hardening.cmake), as the files show it: relocations done
// at load and then read-only (BIND_NOW, GNU_RELRO), the stack protector, the
// C library's checked functions where it has them (glibc), and on x86-64
// glibc the CET note (IBT, SHSTK), which the linker keeps only when every
// object linked carries it.
test('prebuilt add-ons are linked with full RELRO, the stack protector, fortified calls and CET', { skip }, (t) => {
  for (const { row, folder, file } of files) {
    const { arch, libc } = row;
    const dynamic = tool('readelf', ['-d', file]);
    assert.match(dynamic, /\(FLAGS\)\s.*\bBIND_NOW\b|\(FLAGS_1\)\s.*\bNOW\b/, `${folder}: BIND_NOW`);
    assert.match(tool('readelf', ['-lW', file]), /^\s*GNU_RELRO\s/m, `${folder}: GNU_RELRO`);

    const undefinedSymbols = tool('nm', ['-D', '--undefined-only', file]).split('\n').map((l) => l.trim().split(/\s+/).pop().split('@')[0]);
    assert.ok(undefinedSymbols.includes('__stack_chk_fail'), `${folder}: calls __stack_chk_fail`);
    const fortified = undefinedSymbols.filter((name) => /^__\w+_chk$/.test(name) && name !== '__stack_chk_fail');
    if (libc === 'glibc') assert.ok(fortified.length > 0, `${folder}: fortified calls (__*_chk)`);

    const notes = tool('readelf', ['-n', file]);
    const cet = /x86 feature: IBT, SHSTK/.test(notes);
    if (arch === 'x64' && libc === 'glibc') assert.ok(cet, `${folder}: the CET note (x86 feature: IBT, SHSTK)`);
    t.diagnostic(`${folder}: BIND_NOW, GNU_RELRO, stack protector, ${fortified.length} fortified functions${cet ? ', CET (IBT, SHSTK)' : ''}`);
  }
});

// A build from source on x86-64 glibc (Debian's among them) links the same
// CET copies of crti.o, crtn.o and libc_nonshared.a's functions, and so keeps
// the note.
const { addonPath } = require('./support/addon');
const glibcBuild = process.platform === 'linux' && process.arch === 'x64' && process.report.getReport().header.glibcVersionRuntime;
test('the add-on built from source carries the CET note on x86-64 glibc', { skip: !glibcBuild && 'x86-64 glibc Linux only' }, () => {
  assert.match(tool('readelf', ['-n', addonPath]), /x86 feature: IBT, SHSTK/);
});
