'use strict';
// What ships: one native add-on per row of the targets table, the vendor
// field "fast-argon2" of CMakePresets.json (JSON, so that CMake, the scripts
// and the shell steps read one file; the source package ships it). Each row
// is built by `npm run prebuild` into prebuilds/<folder>/ and published by
// `npm run pack:all` as the platform package @fast-argon2/<folder>, whose os,
// cpu and libc fields are the row's. A row's fields:
//   platform, arch, libc  process.platform, process.arch and on Linux the C
//                         library ("glibc" or "musl"); they make the folder
//   toolchain   the CMake toolchain file that cross-builds it (none: native)
//   cross       where it builds on another architecture: the compiler (or
//               linker) the toolchain file needs and the Debian package of
//               that, which prebuild.js names before CMake would fail
//   zig         built with Zig (cmake/zig-compilers.cmake), fetched when needed
//   tests       the row has a tests-<folder> preset of the C++ tests; the
//               object's fields (displayName, inherits, toolchainFile,
//               cacheVariables) replace the defaults: ["cpp-tests", "strict"]
//               and the row's toolchain
//   emulated    checked under qemu-user by scripts/cross/linux-cross-tests.sh:
//               glibc rows name qemu and the registry's Node.js package for
//               the CPU; musl rows also the Zig target, Bun's musl package
//               and the folder of the CPU's glibc libstdc++
//   elf         Linux rows: readelf's machine name, the dynamic loader (or
//               musl's libc) the file may need, bigEndian (prebuilt.test.js)
//   hosted      the GitHub runner on which ci.yml's test job installs the
//               packages and runs the suite (the workflows check holds the
//               matrix to these)
//   docs        the platform tables: system, cpu and libc as users read them
//               in the README, builtWith for HACKING where the toolchain is
//               not the row's cross package
// `node scripts/targets.js --write` makes from the table the prebuild-<folder>
// and tests-<folder> presets in the same file and the platform tables
// (README.md and docs/install.md where it is there, HACKING.md); `npm test`
// fails while any of them is stale.
const fs = require('node:fs');
const path = require('node:path');

const { prebuiltFolder: folderOf } = require('../../lib/native.js');

const root = path.join(__dirname, '..', '..');
const PRESETS_FILE = path.join(root, 'CMakePresets.json');
const VENDOR = 'fast-argon2';

function readPresets(file = PRESETS_FILE) {
  return JSON.parse(fs.readFileSync(file, 'utf8'));
}
const TARGETS = readPresets().vendor[VENDOR].targets;

// The WebAssembly modules, one folder beside the native ones; built by
// scripts/build-wasm.js, shipped in the main package.
const WASM_FOLDER = 'wasm32';
const WASM_FILES = ['fast_argon2.wasm', 'fast_argon2_nosimd.wasm', 'inline.mjs'];

// The presets each row owns, in the order they are written: the tests
// presets, then the prebuild ones.
function targetPresets(targets) {
  const toolchainFile = (t) => (t.toolchain ? { toolchainFile: `\${sourceDir}/${t.toolchain}` } : {});
  const tests = targets.filter((t) => t.tests).map((t) => {
    const name = `tests-${folderOf(t)}`;
    const { displayName, inherits, cacheVariables, toolchainFile: file } = t.tests;
    return {
      configure: {
        name,
        displayName: displayName || `The C++ tests for ${folderOf(t)} (${t.toolchain})`,
        inherits: inherits || ['cpp-tests', 'strict'],
        ...(file ? { toolchainFile: file } : toolchainFile(t)),
        ...(cacheVariables ? { cacheVariables } : {}),
      },
      build: { name, configurePreset: name },
    };
  });
  const prebuilds = targets.map((t) => {
    const folder = folderOf(t);
    const name = `prebuild-${folder}`;
    return {
      configure: {
        name,
        displayName: `prebuilds/${folder}/fast_argon2.node${t.toolchain ? ` (${t.toolchain})` : ''}`,
        inherits: 'prebuild',
        ...toolchainFile(t),
      },
      build: { name, configurePreset: name, targets: ['fast_argon2'] },
    };
  });
  return [...tests, ...prebuilds];
}

// CMakePresets.json as the table makes it: the hand-written presets as they
// are, each row's after them.
function generatedPresets(current) {
  const { targets } = current.vendor[VENDOR];
  const owned = new Set(targets.flatMap((t) => [`prebuild-${folderOf(t)}`, `tests-${folderOf(t)}`]));
  const made = targetPresets(targets);
  const { version, cmakeMinimumRequired, vendor, configurePresets, buildPresets, ...rest } = current;
  return {
    version,
    cmakeMinimumRequired,
    vendor,
    ...rest,
    configurePresets: [...configurePresets.filter((p) => !owned.has(p.name)), ...made.map((p) => p.configure)],
    buildPresets: [...buildPresets.filter((p) => !owned.has(p.name)), ...made.map((p) => p.build)],
  };
}

// The platform tables of the documents: each row's line starts with the
// cells these name and then its package (the cells after that, what is
// tested, are written by hand). A file that is not there is skipped.
const PLATFORM_TABLES = [
  { file: 'README.md', cells: ['system', 'cpu', 'libc'] },
  { file: 'docs/install.md', cells: ['system', 'cpu'] },
];
const rowCells = (t, cells) => `| ${cells.map((c) => `${t.docs[c]} | `).join('')}\`@fast-argon2/${folderOf(t)}\``;
const README_ROW = /^\|.*`@fast-argon2\/([a-z0-9-]+)`/;

// Puts the cells of every row into the README's table, a row missing from it
// after the previous row's line (its last cell left to fill in), and drops
// the line of a platform package the table no longer has.
function generatedReadme(text, targets, cells = PLATFORM_TABLES[0].cells) {
  const readmeCells = (t) => rowCells(t, cells);
  const folders = targets.map(folderOf);
  const lines = text.split('\n').filter((line) => {
    const m = README_ROW.exec(line);
    return !m || m[1] === 'source' || folders.includes(m[1]);
  });
  let after = lines.findIndex((line) => README_ROW.test(line)) - 1;
  if (after < 0) throw new Error('no platform table (a row naming `@fast-argon2/<folder>`)');
  for (const t of targets) {
    const folder = folderOf(t);
    const at = lines.findIndex((line) => README_ROW.exec(line)?.[1] === folder);
    if (at >= 0) {
      const rest = lines[at].slice(lines[at].indexOf(`\`@fast-argon2/${folder}\``) + `\`@fast-argon2/${folder}\``.length);
      lines[at] = readmeCells(t) + rest;
      after = at;
    } else {
      lines.splice(after + 1, 0, `${readmeCells(t)} | |`);
      after += 1;
    }
  }
  return lines.join('\n');
}

// HACKING's table of how each row is built, between its two markers.
const HACKING_BEGIN = '<!-- targets table: node scripts/targets.js --write -->';
const HACKING_END = '<!-- end of targets table -->';
function builtWith(t) {
  if (t.docs.builtWith) return t.docs.builtWith;
  if (t.zig) return 'Zig 0.11 (`zig c++`, clang 16, musl, libc++)';
  if (t.cross) return `\`${t.cross.deb}\``;
  return "the machine's g++";
}
function generatedHacking(text, targets) {
  const begin = text.indexOf(HACKING_BEGIN);
  const end = text.indexOf(HACKING_END);
  if (begin < 0 || end < begin) throw new Error(`HACKING.md: no ${HACKING_BEGIN} ... ${HACKING_END}`);
  const table = [
    '| folder | built with | toolchain file |',
    '|---|---|---|',
    ...targets.map((t) => `| \`${folderOf(t)}\` | ${builtWith(t)} | ${t.toolchain ? `\`${t.toolchain}\`` : '(native)'} |`),
  ];
  return `${text.slice(0, begin + HACKING_BEGIN.length)}\n${table.join('\n')}\n${text.slice(end)}`;
}

// Every file the table makes, with what it holds now and what it should.
function generatedFiles() {
  const presetsText = fs.readFileSync(PRESETS_FILE, 'utf8');
  const presets = JSON.parse(presetsText);
  const { targets } = presets.vendor[VENDOR];
  const files = [{ file: PRESETS_FILE, now: presetsText, made: `${JSON.stringify(generatedPresets(presets), null, 2)}\n` }];
  // The source package holds CMakePresets.json without the documents.
  const documents = [
    ...PLATFORM_TABLES.map(({ file, cells }) => [file, (text) => generatedReadme(text, targets, cells)]),
    ['HACKING.md', (text) => generatedHacking(text, targets)],
  ];
  for (const [name, make] of documents) {
    const file = path.join(root, name);
    if (!fs.existsSync(file)) continue;
    const now = fs.readFileSync(file, 'utf8');
    files.push({ file, now, made: make(now) });
  }
  return files;
}

module.exports = { TARGETS, WASM_FOLDER, WASM_FILES, VENDOR, folderOf, generatedFiles, generatedPresets, generatedReadme, generatedHacking };
