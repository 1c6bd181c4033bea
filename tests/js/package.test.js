'use strict';
// The package as users install it: entry points through the exports map,
// the loader and its message when nothing was built, the published file
// list, and the TypeScript declarations.
const test = require('node:test');
const assert = require('node:assert/strict');
const { spawnSync } = require('node:child_process');
const crypto = require('node:crypto');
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

// A copy of lib/ inside a fresh node_modules/fast-argon2, as npm lays out a
// dependency, with the platform package and the sources package beside it
// as the rows ask.
const version = JSON.parse(fs.readFileSync(path.join(root, 'package.json'), 'utf8')).version;
const platformName = `@fast-argon2/${prebuiltFolder({ platform: process.platform, arch: process.arch, libc: linuxLibc() })}`;
function installedCopy({ platform, source } = {}) {
  const project = fs.mkdtempSync(path.join(os.tmpdir(), 'fast-argon2-loader-'));
  const modules = path.join(project, 'node_modules');
  const pkg = path.join(modules, 'fast-argon2');
  fs.mkdirSync(pkg, { recursive: true });
  fs.cpSync(path.join(root, 'lib'), path.join(pkg, 'lib'), { recursive: true });
  fs.copyFileSync(path.join(root, 'package.json'), path.join(pkg, 'package.json'));
  const place = (name, manifestVersion, files) => {
    const dir = path.join(modules, name);
    fs.mkdirSync(dir, { recursive: true });
    fs.writeFileSync(path.join(dir, 'package.json'), JSON.stringify({ name, version: manifestVersion }));
    for (const [file, content] of Object.entries(files)) {
      fs.mkdirSync(path.dirname(path.join(dir, file)), { recursive: true });
      if (content === 'addon') fs.copyFileSync(builtAddon, path.join(dir, file));
      else fs.writeFileSync(path.join(dir, file), content);
    }
    return dir;
  };
  const dirs = { project, pkg };
  if (platform) dirs.platform = place(platformName, platform.version || version, { 'fast_argon2.node': platform.addon });
  if (source) dirs.source = place('@fast-argon2/source', source.version || version, { [source.at]: 'addon' });
  return dirs;
}

function runIn(cwd, args, env = {}) {
  return spawnSync(process.execPath, args, { cwd, encoding: 'utf8', env: { ...process.env, FAST_ARGON2_BUILD_DIR: '', ...env } });
}
const WHICH_FILE =
  "const a = require('fast-argon2'); console.log(Object.keys(require.cache).find((f) => f.endsWith('.node')), a.verifySync(a.hashSync('pw', { memoryCost: 8, timeCost: 1 }), 'pw'))";

test('without a platform package or a build, require and import fail saying what to run', () => {
  const { project } = installedCopy();
  try {
    for (const args of [
      ['-e', "require('fast-argon2')"],
      ['--input-type=module', '-e', "import 'fast-argon2'"],
      ['-e', "require('fast-argon2/helpers')"],
    ]) {
      const run = runIn(project, args);
      assert.notEqual(run.status, 0, args.join(' '));
      assert.match(run.stderr, /the native add-on has not been built \(the platform package @fast-argon2\/\S+ is not installed/);
      assert.ok(run.stderr.includes('npx fast-argon2 build'), run.stderr);
    }
  } finally {
    fs.rmSync(project, { recursive: true, force: true });
  }
});

test('the loader takes the platform package when it loads and is of this version, else a build from source wherever it went', () => {
  const elsewhere = fs.mkdtempSync(path.join(os.tmpdir(), 'fast-argon2-build-elsewhere-'));
  fs.copyFileSync(builtAddon, path.join(elsewhere, 'fast_argon2.node'));
  const record = JSON.stringify({ addon: path.join(elsewhere, 'fast_argon2.node') });
  // [platform package, sources package, environment, which file loads]
  const rows = [
    [{ addon: 'addon' }, { at: 'build/fast_argon2.node' }, {}, 'platform'],
    [{ addon: 'built for another machine' }, { at: 'build/fast_argon2.node' }, {}, 'source/build'],
    [{ addon: 'addon', version: '0.0.1' }, { at: 'build/fast_argon2.node' }, {}, 'source/build'],
    [null, { at: 'out/fast_argon2.node' }, { FAST_ARGON2_BUILD_DIR: 'out' }, 'source/out'],
    [null, { at: 'fast-argon2-build.json', record }, {}, 'elsewhere'],
    // A source package of another version is not this version's sources.
    [{ addon: 'not an add-on' }, { at: 'build/fast_argon2.node', version: '0.0.1' }, {}, 'fails'],
  ];
  try {
    for (const [platform, source, env, expected] of rows) {
      const label = JSON.stringify([platform, source.at, source.version, env]);
      const dirs = installedCopy({ platform, source });
      try {
        if (source.record) fs.writeFileSync(path.join(dirs.source, source.at), source.record);
        const run = runIn(dirs.project, ['-e', WHICH_FILE], env);
        if (expected === 'fails') {
          assert.notEqual(run.status, 0, label);
          continue;
        }
        assert.equal(run.status, 0, `${label}: ${run.stderr}`);
        const want = {
          platform: path.join(dirs.platform ?? '', 'fast_argon2.node'),
          'source/build': path.join(dirs.source, 'build', 'fast_argon2.node'),
          'source/out': path.join(dirs.source, 'out', 'fast_argon2.node'),
          elsewhere: path.join(elsewhere, 'fast_argon2.node'),
        }[expected];
        assert.equal(run.stdout.trim(), `${want} true`, label);
        assert.equal(run.stderr, '', label);
      } finally {
        fs.rmSync(dirs.project, { recursive: true, force: true });
      }
    }
  } finally {
    fs.rmSync(elsewhere, { recursive: true, force: true });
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

function tarball(file) {
  const list = spawnSync('tar', ['-tzf', file], { encoding: 'utf8' });
  assert.equal(list.status, 0, list.stderr);
  const files = list.stdout.split('\n').filter(Boolean).map((f) => f.replace(/^package\//, ''));
  const manifest = JSON.parse(spawnSync('tar', ['-xzOf', file, 'package/package.json'], { encoding: 'utf8' }).stdout);
  return { files, manifest };
}

test('pack:all: the main package, the sources and a platform package hold what users need, and nothing runs at install', { skip: npmScript }, () => {
  const out = fs.mkdtempSync(path.join(os.tmpdir(), 'fast-argon2-pack-all-'));
  try {
    const folder = platformName.slice('@fast-argon2/'.length);
    const withPlatform = fs.existsSync(path.join(root, 'prebuilds', folder, 'fast_argon2.node'));
    const pack = spawnSync(process.execPath, [path.join(root, 'scripts', 'pack-all.js'), '--out', out, '--only', withPlatform ? folder : ''], {
      encoding: 'utf8',
    });
    assert.equal(pack.status, 0, pack.stdout + pack.stderr);
    const main = tarball(path.join(out, `fast-argon2-${version}.tgz`));
    for (const needed of [
      'package.json', 'README.md', 'SECURITY.md', 'CHANGELOG.md', 'LICENSE', 'lib/native.js', 'lib/build-requirements.js',
      'lib/index.js', 'lib/index.mjs', 'lib/index.d.ts', 'lib/helpers.js', 'lib/helpers.mjs', 'lib/helpers.d.ts', 'lib/cli.js',
      'lib/wasm/engine.js', 'lib/wasm/worker.js', 'lib/wasm/index.js', 'lib/wasm/index.mjs', 'lib/wasm/browser.mjs', 'lib/wasm/index.d.ts',
      'lib/wasm/browser-worker.js', 'lib/wasm/workerd.mjs', 'lib/wasm/edge-light.mjs', 'wasm/package.json', 'lib/shared.d.ts',
      'prebuilds/wasm32/fast_argon2.wasm', 'prebuilds/wasm32/fast_argon2_nosimd.wasm', 'prebuilds/wasm32/inline.mjs',
      ...fs.readdirSync(path.join(root, 'docs')).map((page) => `docs/${page}`),
    ]) {
      assert.ok(main.files.includes(needed), `${needed} is in fast-argon2`);
    }
    assert.deepEqual(main.files.filter((f) => !/^(lib|prebuilds\/wasm32)\/|^[A-Z]+\.md$|^docs\/[a-z0-9-]+\.md$|^LICENSE$|^(wasm\/)?package\.json$/.test(f)), []);
    const m = main.manifest;
    // Installs everywhere (FreeBSD, riscv64, Android take the WebAssembly
    // build); each platform package at exactly this version; nothing to run.
    for (const field of ['os', 'cpu', 'libc', 'scripts', 'dependencies', 'devDependencies', 'private']) assert.equal(m[field], undefined, field);
    assert.equal(Object.keys(m.optionalDependencies).length, 11);
    for (const [name, range] of Object.entries(m.optionalDependencies)) {
      assert.match(name, /^@fast-argon2\/(linux|darwin|win32)-[a-z0-9]+(-musl)?$/);
      assert.equal(range, version, name);
    }
    assert.equal(m.peerDependencies['@fast-argon2/source'], version);
    assert.equal(m.peerDependenciesMeta['@fast-argon2/source'].optional, true);
    const cli = path.join(root, m.bin['fast-argon2']);
    assert.ok(main.files.includes(m.bin['fast-argon2']), 'the command is published');
    assert.match(fs.readFileSync(cli, 'utf8'), /^#!\/usr\/bin\/env node\n/);
    assert.ok(fs.statSync(cli).mode & 0o100, 'the command is executable');

    const source = tarball(path.join(out, `fast-argon2-source-${version}.tgz`));
    for (const needed of [
      'CMakeLists.txt', 'cmake/hardening.cmake', 'scripts/build.js', 'scripts/node-api-headers.js', 'lib/build-requirements.js',
      'CMakePresets.json', 'scripts/prebuild.js', 'scripts/lib/targets.js', 'cmake/x86_64-w64-mingw32.cmake',
      'src/surface/exports.map', 'src/platform/linux/prebuilt/glibc_floor.cc', 'third_party/mimalloc/LICENSE',
      'third_party/mimalloc/src/static.c', 'third_party/mimalloc/CMakeLists.txt',
    ]) {
      assert.ok(source.files.includes(needed), `${needed} is in @fast-argon2/source`);
    }
    assert.deepEqual(source.files.filter((f) => /^(tests|bench|build[^/]*|node_modules)\/|\.node$/.test(f)), []);
    assert.equal(source.manifest.scripts, undefined);
    assert.ok(source.manifest.dependencies['node-api-headers']);

    const sums = fs.readFileSync(path.join(out, 'SHA256SUMS'), 'utf8');
    assert.match(sums, /^[0-9a-f]{64} {2}wasm32\/fast_argon2\.wasm$/m);
    if (withPlatform) {
      const platform = tarball(path.join(out, `fast-argon2-${folder}-${version}.tgz`));
      assert.deepEqual(platform.files.sort(), ['LICENSE', 'LICENSE-mimalloc', 'README.md', 'SHA256SUMS', 'fast_argon2.node', 'package.json']);
      const p = platform.manifest;
      assert.deepEqual([p.name, p.version, p.os, p.cpu, p.scripts], [platformName, version, [process.platform], [process.arch], undefined]);
      if (process.platform === 'linux') assert.deepEqual(p.libc, [linuxLibc()]);
      const shipped = crypto.createHash('sha256').update(fs.readFileSync(path.join(root, 'prebuilds', folder, 'fast_argon2.node'))).digest('hex');
      assert.ok(sums.includes(`${shipped}  ${folder}/fast_argon2.node\n`), 'SHA256SUMS names the add-on');
      const inside = spawnSync('tar', ['-xzOf', path.join(out, `fast-argon2-${folder}-${version}.tgz`), 'package/SHA256SUMS'], { encoding: 'utf8' });
      assert.equal(inside.stdout, sums, 'the platform package holds the same SHA256SUMS');
    }
  } finally {
    fs.rmSync(out, { recursive: true, force: true });
  }
});

test('pack:all refuses to pack when a version disagrees', { skip: npmScript }, () => {
  const copy = fs.mkdtempSync(path.join(os.tmpdir(), 'fast-argon2-pack-versions-'));
  try {
    for (const file of ['scripts/pack-all.js', 'scripts/lib/targets.js', 'CMakePresets.json', 'lib/native.js', 'lib/build-requirements.js', 'package.json', 'package-lock.json', 'CHANGELOG.md']) {
      fs.mkdirSync(path.dirname(path.join(copy, file)), { recursive: true });
      fs.copyFileSync(path.join(root, file), path.join(copy, file));
    }
    const edit = (file, change) => fs.writeFileSync(path.join(copy, file), change(fs.readFileSync(path.join(root, file), 'utf8')));
    const bumped = (text) => text.replace(`"version": "${version}"`, '"version": "99.0.0"');
    for (const [label, files, said] of [
      ['package.json alone bumped', ['package.json'], /package\.json is 99\.0\.0, but package-lock\.json says/],
      ['no changelog entry', ['package.json', 'package-lock.json'], /CHANGELOG\.md's newest entry is/],
    ]) {
      for (const file of ['package.json', 'package-lock.json']) edit(file, files.includes(file) ? bumped : (t) => t);
      if (files.includes('package-lock.json')) edit('package-lock.json', (t) => t.replaceAll(`"version": "${version}"`, '"version": "99.0.0"'));
      const run = spawnSync(process.execPath, [path.join(copy, 'scripts', 'pack-all.js'), '--out', path.join(copy, 'dist')], { encoding: 'utf8' });
      assert.equal(run.status, 1, label);
      assert.match(run.stderr, said, label);
      assert.ok(!fs.existsSync(path.join(copy, 'dist')), `${label}: nothing packed`);
    }
  } finally {
    fs.rmSync(copy, { recursive: true, force: true });
  }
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
