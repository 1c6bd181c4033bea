'use strict';
// The package as users install it: entry points through the exports map,
// the loader and its message when nothing was built, the published file
// list, and the TypeScript declarations.
const test = require('node:test');
const assert = require('node:assert/strict');
const { spawnSync } = require('node:child_process');
const fs = require('node:fs');
const os = require('node:os');
const path = require('node:path');
const { EXPORT_ORDER, addonPath: builtAddon } = require('./support/addon');
const { prebuiltFolder, linuxLibc } = require('../../lib/native.js');

const root = path.join(__dirname, '..', '..');
const cjs = require('fast-argon2');

test('require, import and the default import give the add-on\'s own exports, unchanged', async () => {
  assert.deepEqual(Object.keys(cjs), EXPORT_ORDER, 'the add-on\'s eleven keys, in order, nothing added');
  assert.equal(require(path.join(root, 'lib', 'index.js')), cjs);
  const loaded = Object.values(require.cache).find((m) => m.filename.endsWith('.node') && m.exports === cjs);
  assert.ok(loaded, 'the exports object is the add-on\'s, not a copy');

  const esm = await import('fast-argon2');
  assert.equal(esm.default, cjs);
  assert.deepEqual(Object.keys(esm).sort(), ['default', ...EXPORT_ORDER].sort());
  for (const name of EXPORT_ORDER) assert.equal(esm[name], cjs[name], name);
});

test('fast-argon2/helpers is a separate subpath, for require and import alike', async () => {
  const helpers = require('fast-argon2/helpers');
  assert.equal(helpers, require(path.join(root, 'lib', 'helpers.js')));
  const esm = await import('fast-argon2/helpers');
  assert.equal(esm.default, helpers);
  assert.deepEqual(Object.keys(esm).sort(), ['default', ...Object.keys(helpers)].sort());
  for (const name of Object.keys(helpers)) assert.equal(esm[name], helpers[name], name);
  assert.ok(!('needsRehash' in cjs), 'the main exports stay the add-on\'s');
});

// A copy of lib/ inside a fresh node_modules/fast-argon2, as npm lays out
// a dependency, with or without a binary in one of the loader's places.
function installedCopy(binaryAt) {
  const project = fs.mkdtempSync(path.join(os.tmpdir(), 'fast-argon2-loader-'));
  const pkg = path.join(project, 'node_modules', 'fast-argon2');
  fs.mkdirSync(pkg, { recursive: true });
  fs.cpSync(path.join(root, 'lib'), path.join(pkg, 'lib'), { recursive: true });
  fs.copyFileSync(path.join(root, 'package.json'), path.join(pkg, 'package.json'));
  if (binaryAt) {
    fs.mkdirSync(path.join(pkg, path.dirname(binaryAt)), { recursive: true });
    fs.copyFileSync(builtAddon, path.join(pkg, binaryAt));
  }
  return { project, pkg };
}

function runIn(cwd, args) {
  return spawnSync(process.execPath, args, { cwd, encoding: 'utf8' });
}

test('without a build, require and import fail saying what to run', () => {
  const { project, pkg } = installedCopy(null);
  try {
    for (const args of [
      ['-e', "require('fast-argon2')"],
      ['--input-type=module', '-e', "import 'fast-argon2'"],
      ['-e', "require('fast-argon2/helpers')"],
    ]) {
      const run = runIn(project, args);
      assert.notEqual(run.status, 0, args.join(' '));
      assert.match(run.stderr, /the native add-on has not been built/);
      assert.ok(run.stderr.includes('npm rebuild fast-argon2'), run.stderr);
      assert.ok(run.stderr.includes(`node ${path.join(pkg, 'scripts', 'build.js')}`), run.stderr);
    }
  } finally {
    fs.rmSync(project, { recursive: true, force: true });
  }
});

test('a prebuilt binary for this platform is loaded before a source build', () => {
  const prebuilt = path.join('prebuilds', `${process.platform}-${process.arch}`, 'fast_argon2.node');
  const { project, pkg } = installedCopy(prebuilt);
  try {
    fs.mkdirSync(path.join(pkg, 'build'));
    fs.writeFileSync(path.join(pkg, 'build', 'fast_argon2.node'), 'not a shared object');
    const run = runIn(project, [
      '-e',
      "const a = require('fast-argon2'); console.log(Object.keys(require.cache).find((f) => f.endsWith('.node')), a.verifySync(a.hashSync('pw', { memoryCost: 8, timeCost: 1 }), 'pw'))",
    ]);
    assert.equal(run.status, 0, run.stderr);
    assert.equal(run.stdout.trim(), `${path.join(pkg, prebuilt)} true`);
  } finally {
    fs.rmSync(project, { recursive: true, force: true });
  }
});

test('a prebuilt binary that does not load here gives way to the source build', () => {
  const { project, pkg } = installedCopy('build/fast_argon2.node');
  try {
    const prebuilt = path.join(pkg, 'prebuilds', `${process.platform}-${process.arch}`);
    fs.mkdirSync(prebuilt, { recursive: true });
    fs.writeFileSync(path.join(prebuilt, 'fast_argon2.node'), 'built for another machine');
    const run = runIn(project, ['-e', "const a = require('fast-argon2'); console.log(a.verifySync(a.hashSync('pw', { memoryCost: 8, timeCost: 1 }), 'pw'))"]);
    assert.equal(run.status, 0, run.stderr);
    assert.equal(run.stdout.trim(), 'true');
  } finally {
    fs.rmSync(project, { recursive: true, force: true });
  }
});

test('prebuilt folders follow platform, architecture and C library; musl or an unknown libc never get a glibc one', () => {
  for (const [target, folder] of [
    [{ platform: 'linux', arch: 'x64', libc: 'glibc' }, 'linux-x64'],
    [{ platform: 'linux', arch: 'arm64', libc: 'glibc' }, 'linux-arm64'],
    [{ platform: 'linux', arch: 'x64', libc: 'musl' }, 'linux-x64-musl'],
    [{ platform: 'linux', arch: 'arm64', libc: 'unknown' }, null],
    [{ platform: 'win32', arch: 'x64', libc: null }, 'win32-x64'],
  ]) {
    assert.equal(prebuiltFolder(target), folder, JSON.stringify(target));
  }
  // The file-based answer agrees with the runtime's own; off Linux there is none.
  const runtime = process.report.getReport().header.glibcVersionRuntime ? 'glibc' : 'musl';
  assert.equal(linuxLibc(), process.platform === 'linux' ? runtime : null);
});

// npm is a .cmd script on Windows, which spawn runs only through a shell,
// and the Windows Node.js of the tests under wine has no npm at all; the
// tarball is the same whichever system packs it.
const npmScript = process.platform === 'win32' && 'npm is npm.cmd on Windows';

test('the published tarball holds what users need and no tests, benchmarks or builds', { skip: npmScript }, () => {
  const pack = spawnSync('npm', ['pack', '--dry-run', '--json', '--ignore-scripts'], { cwd: root, encoding: 'utf8' });
  assert.equal(pack.status, 0, pack.stderr);
  const files = JSON.parse(pack.stdout)[0].files.map((f) => f.path);
  for (const needed of [
    'package.json', 'README.md', 'SECURITY.md', 'CMakeLists.txt', 'cmake/hardening.cmake', 'scripts/install.js', 'scripts/build.js',
    'scripts/node-api-headers.js', 'src/surface/exports.map', 'src/platform/linux/prebuilt/glibc_floor.cc',
    'third_party/mimalloc/LICENSE', 'third_party/mimalloc/src/static.c', 'third_party/mimalloc/CMakeLists.txt', 'lib/native.js',
    'lib/index.js', 'lib/index.mjs', 'lib/index.d.ts', 'lib/helpers.js', 'lib/helpers.mjs', 'lib/helpers.d.ts', 'lib/cli.js',
    'lib/wasm/engine.js', 'lib/wasm/worker.js', 'lib/wasm/index.js', 'lib/wasm/index.mjs', 'lib/wasm/browser.mjs', 'lib/wasm/index.d.ts',
    'lib/wasm/browser-worker.js', 'lib/wasm/workerd.mjs', 'lib/wasm/edge-light.mjs', 'wasm/package.json', 'lib/shared.d.ts',
  ]) {
    assert.ok(files.includes(needed), `${needed} is published`);
  }
  const prebuilds = path.join(root, 'prebuilds');
  for (const folder of fs.existsSync(prebuilds) ? fs.readdirSync(prebuilds) : []) {
    const shipped = folder === 'wasm32' ? ['fast_argon2.wasm', 'fast_argon2_nosimd.wasm', 'inline.mjs'] : ['fast_argon2.node'];
    for (const file of shipped) {
      assert.ok(files.includes(`prebuilds/${folder}/${file}`), `the prebuilt ${folder}/${file} is published`);
    }
  }
  const publishedScripts = ['scripts/install.js', 'scripts/build.js', 'scripts/node-api-headers.js'];
  const unwanted = files.filter(
    (f) =>
      /^(tests|bench|build[^/]*|node_modules)\//.test(f) ||
      (f.startsWith('scripts/') && !publishedScripts.includes(f)) ||
      (f.endsWith('.node') && !/^prebuilds\/[a-z0-9]+-[a-z0-9]+(-musl)?\/fast_argon2\.node$/.test(f))
  );
  assert.deepEqual(unwanted, []);

  const { bin } = JSON.parse(fs.readFileSync(path.join(root, 'package.json'), 'utf8'));
  const cli = path.join(root, bin['fast-argon2']);
  assert.ok(files.includes(bin['fast-argon2']), 'the command is published');
  assert.match(fs.readFileSync(cli, 'utf8'), /^#!\/usr\/bin\/env node\n/);
  assert.ok(fs.statSync(cli).mode & 0o100, 'the command is executable');
});

// Under emulation (scripts/cross/arm64-js-tests.sh under qemu, scripts/cross/windows-tests.sh
// under wine) the checkout's tsc is the native binary npm installed for the
// build machine, and the declarations do not depend on the platform anyway.
const emulated = process.env.FAST_ARGON2_EMULATED;
// Two resolutions: nodenext (TypeScript 7, which reads "exports") and node10,
// what "module": "commonjs" gets on TypeScript 5 (typescript-5), which reads
// neither "exports" nor a package's own name, so it runs in a project that
// has the package in its node_modules.
function node10Project(dir) {
  fs.mkdirSync(path.join(dir, 'node_modules'));
  fs.symlinkSync(root, path.join(dir, 'node_modules', 'fast-argon2'), 'dir');
  fs.copyFileSync(path.join(__dirname, 'types', 'node10', 'usage.ts'), path.join(dir, 'usage.ts'));
  const compilerOptions = {
    module: 'commonjs',
    moduleResolution: 'node10',
    target: 'es2022',
    strict: true,
    exactOptionalPropertyTypes: true,
    noEmit: true,
    // The nodenext run checks the declarations themselves; this one how they
    // resolve and what they accept, in a third of the time.
    skipLibCheck: true,
    typeRoots: [path.join(root, 'node_modules', '@types')],
    types: ['node'],
  };
  fs.writeFileSync(path.join(dir, 'tsconfig.json'), JSON.stringify({ compilerOptions, files: ['usage.ts'] }));
  return dir;
}

// A browser project importing fast-argon2/wasm: the DOM's types and no
// Node.js ones, the declarations themselves checked, under each resolution
// such a project uses (node10 finds the subpath through wasm/package.json).
function browserProject(dir, module, moduleResolution) {
  fs.mkdirSync(path.join(dir, 'node_modules'), { recursive: true });
  fs.symlinkSync(root, path.join(dir, 'node_modules', 'fast-argon2'), 'dir');
  fs.copyFileSync(path.join(__dirname, 'types', 'browser', 'usage.ts'), path.join(dir, 'usage.ts'));
  const compilerOptions = {
    module,
    moduleResolution,
    target: 'es2022',
    lib: ['es2022', 'dom'],
    types: [],
    strict: true,
    exactOptionalPropertyTypes: true,
    noEmit: true,
    skipLibCheck: false,
  };
  fs.writeFileSync(path.join(dir, 'tsconfig.json'), JSON.stringify({ compilerOptions, files: ['usage.ts'] }));
  return dir;
}

test('the TypeScript declarations accept correct use and refuse misuse, under nodenext, node10 and bundler, in Node.js and browser projects', {
  skip: emulated && `tsc is the build machine's native binary, not runnable under ${emulated}`,
}, () => {
  const scratch = fs.mkdtempSync(path.join(os.tmpdir(), 'fast-argon2-types-'));
  try {
    const rows = [
      ['typescript', path.join(__dirname, 'types'), 'nodenext'],
      ['typescript-5', node10Project(scratch), 'node10'],
      ['typescript', browserProject(path.join(scratch, 'bundler'), 'esnext', 'bundler'), 'browser, bundler'],
      ['typescript', browserProject(path.join(scratch, 'nodenext'), 'nodenext', 'nodenext'), 'browser, nodenext'],
      ['typescript-5', browserProject(path.join(scratch, 'node10'), 'commonjs', 'node10'), 'browser, node10'],
    ];
    for (const [compiler, project, resolution] of rows) {
      const tsc = path.join(root, 'node_modules', compiler, 'bin', 'tsc');
      assert.ok(fs.existsSync(tsc), `${compiler} is a devDependency: run npm ci`);
      const run = spawnSync(process.execPath, [tsc, '-p', project], { cwd: project, encoding: 'utf8' });
      assert.equal(run.status, 0, `${compiler} (${resolution}) found problems:\n${run.stdout}${run.stderr}`);
    }
  } finally {
    fs.rmSync(scratch, { recursive: true, force: true });
  }
});
