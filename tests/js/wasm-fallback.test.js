'use strict';
// The package installed where no native add-on loads and none can be built:
// no platform package here (optional dependencies left out, or none for this
// platform), no compiler on PATH. require('fast-argon2') is the WebAssembly
// build, with one warning saying why, and `fast-argon2 build` names what a
// build would need.
const test = require('node:test');
const assert = require('node:assert/strict');
const fs = require('node:fs');
const os = require('node:os');
const path = require('node:path');
const { spawnSync } = require('node:child_process');
const { addon, FAST, SALT } = require('./support/addon');
const { prebuiltFolder, thisTarget } = require('../../lib/native.js');

const root = path.join(__dirname, '..', '..');
const wasmFolder = path.join(root, 'prebuilds', 'wasm32');
const skip =
  (process.platform === 'win32' && 'PATH without a compiler is set up for POSIX systems') ||
  (!fs.existsSync(path.join(wasmFolder, 'fast_argon2.wasm')) && 'no WebAssembly build: node scripts/build-wasm.js');

function installedCopy() {
  const project = fs.mkdtempSync(path.join(os.tmpdir(), 'fast-argon2-wasm-fallback-'));
  const pkg = path.join(project, 'node_modules', 'fast-argon2');
  fs.cpSync(path.join(root, 'lib'), path.join(pkg, 'lib'), { recursive: true });
  // The published manifest names the platform packages.
  const manifest = JSON.parse(fs.readFileSync(path.join(root, 'package.json'), 'utf8'));
  manifest.optionalDependencies = { '@fast-argon2/linux-x64': manifest.version, '@fast-argon2/win32-x64': manifest.version };
  fs.writeFileSync(path.join(pkg, 'package.json'), JSON.stringify(manifest));
  fs.cpSync(wasmFolder, path.join(pkg, 'prebuilds', 'wasm32'), { recursive: true });
  // PATH holds node and nothing else: no cmake, no compiler, not even sh.
  const bin = path.join(project, 'bin');
  fs.mkdirSync(bin);
  fs.symlinkSync(process.execPath, path.join(bin, 'node'));
  return { project, pkg, env: { ...process.env, PATH: bin } };
}

test('no native add-on and no compiler: require and import use the WebAssembly build, warned once; build names what is missing', { skip }, () => {
  const { project, pkg, env } = installedCopy();
  try {
    const build = spawnSync(process.execPath, [path.join(pkg, 'lib', 'cli.js'), 'build'], { cwd: project, env, encoding: 'utf8' });
    assert.equal(build.status, 1, build.stdout + build.stderr);
    const { version } = JSON.parse(fs.readFileSync(path.join(pkg, 'package.json'), 'utf8'));
    for (const named of [`npm package @fast-argon2/source@${version}`, 'cmake 3.20', 'g++', 'make', 'sudo apt-get install -y cmake g++ gcc make']) {
      assert.ok(build.stderr.includes(named), `build names ${named}:\n${build.stderr}`);
    }

    const stored = addon.hashSync('pw', { ...FAST, salt: SALT });
    const script = `
      const a = require('fast-argon2');
      const again = require('fast-argon2');
      const { verifyGuardedSync } = require('fast-argon2/helpers');
      const options = ${JSON.stringify({ ...FAST })};
      options.salt = Buffer.from(${JSON.stringify(SALT.toString('hex'))}, 'hex');
      a.hash('pw', options).then((encoded) => {
        console.log(JSON.stringify([a === again, encoded, a.verifySync(${JSON.stringify(stored)}, 'pw'), typeof verifyGuardedSync]));
      });`;
    const forms = [
      ['-e', script],
      ['--input-type=module', '-e', `import a from 'fast-argon2'; console.log(JSON.stringify([a.hashSync('pw', { memoryCost: 8, timeCost: 1, salt: new Uint8Array(Buffer.from('${SALT.toString('hex')}', 'hex')) })]));`],
    ];
    const seen = forms.map((args) => spawnSync(process.execPath, args, { cwd: project, env, encoding: 'utf8' }));
    for (const run of seen) {
      assert.equal(run.status, 0, run.stderr);
      const warnings = run.stderr.match(/using the WebAssembly build/g) || [];
      assert.equal(warnings.length, 1, run.stderr);
      const expected = ['linux-x64', 'win32-x64'].includes(prebuiltFolder(thisTarget()))
        ? /the platform package @fast-argon2\/\S+ is not installed/
        : /no platform package for \S+; fast-argon2 has them for linux-x64, win32-x64/;
      assert.match(run.stderr, expected);
    }
    assert.deepEqual(JSON.parse(seen[0].stdout), [true, stored, true, 'function']);
    assert.deepEqual(JSON.parse(seen[1].stdout), [stored]);
  } finally {
    fs.rmSync(project, { recursive: true, force: true });
  }
});
