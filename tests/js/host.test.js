'use strict';
// The add-on binds its Node-API functions to the executable that loads it,
// whatever that file is called: on Windows a DLL naming node.exe would
// otherwise look for a file of that name (and fail, or load a second copy).
const test = require('node:test');
const assert = require('node:assert/strict');
const { spawnSync } = require('node:child_process');
const fs = require('node:fs');
const os = require('node:os');
const path = require('node:path');
const { addonPath } = require('./support/addon');

test('a host executable of another name loads the add-on and hashes', () => {
  const dir = fs.mkdtempSync(path.join(os.tmpdir(), 'fast-argon2-host-'));
  try {
    const host = path.join(dir, `renamed-host${path.extname(process.execPath)}`);
    fs.copyFileSync(process.execPath, host);
    fs.chmodSync(host, 0o755);
    const script = `const a = require(${JSON.stringify(addonPath)});
      process.stdout.write(String(a.verifySync(a.hashSync('pw', { memoryCost: 8, timeCost: 1 }), 'pw')));`;
    const run = spawnSync(host, ['-e', script], { encoding: 'utf8', timeout: 60_000 });
    assert.equal(run.status, 0, run.stderr);
    assert.equal(run.stdout, 'true');
  } finally {
    fs.rmSync(dir, { recursive: true, force: true });
  }
});
