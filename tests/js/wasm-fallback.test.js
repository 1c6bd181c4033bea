'use strict';
// The package installed where no native add-on loads and none can be built:
// no prebuilds/ folder for this platform, no compiler on PATH. The install
// succeeds and require('fast-argon2') is the WebAssembly build, with one
// warning saying why.
const test = require('node:test');
const assert = require('node:assert/strict');
const fs = require('node:fs');
const os = require('node:os');
const path = require('node:path');
const { spawnSync } = require('node:child_process');
const { addon, FAST, SALT } = require('./support/addon');

const root = path.join(__dirname, '..', '..');
const wasmFolder = path.join(root, 'prebuilds', 'wasm32');
const skip =
  (process.platform === 'win32' && 'PATH without a compiler is set up for POSIX systems') ||
  (!fs.existsSync(path.join(wasmFolder, 'fast_argon2.wasm')) && 'no WebAssembly build: node scripts/build-wasm.js');

function installedCopy() {
  const project = fs.mkdtempSync(path.join(os.tmpdir(), 'fast-argon2-wasm-fallback-'));
  const pkg = path.join(project, 'node_modules', 'fast-argon2');
  for (const part of ['lib', 'scripts/install.js', 'scripts/build.js', 'scripts/node-api-headers.js', 'package.json']) {
    fs.cpSync(path.join(root, part), path.join(pkg, part), { recursive: true });
  }
  fs.cpSync(wasmFolder, path.join(pkg, 'prebuilds', 'wasm32'), { recursive: true });
  // PATH holds node and nothing else: no cmake, no compiler, not even sh.
  const bin = path.join(project, 'bin');
  fs.mkdirSync(bin);
  fs.symlinkSync(process.execPath, path.join(bin, 'node'));
  return { project, pkg, env: { ...process.env, PATH: bin } };
}

test('no native add-on and no compiler: install passes, require and import use the WebAssembly build, warned once', { skip }, () => {
  const { project, pkg, env } = installedCopy();
  try {
    const install = spawnSync(process.execPath, [path.join(pkg, 'scripts', 'install.js')], { cwd: pkg, env, encoding: 'utf8' });
    assert.equal(install.status, 0, install.stdout + install.stderr);
    assert.match(install.stdout, /the WebAssembly build will be used instead/);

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
      assert.match(run.stderr, /no prebuilt add-on for \S+/);
    }
    assert.deepEqual(JSON.parse(seen[0].stdout), [true, stored, true, 'function']);
    assert.deepEqual(JSON.parse(seen[1].stdout), [stored]);
  } finally {
    fs.rmSync(project, { recursive: true, force: true });
  }
});
