'use strict';
// The shared object exports its entry point and nothing else, and stays
// loaded once loaded (worker threads come and go around it).
const test = require('node:test');
const assert = require('node:assert/strict');
const { execFileSync } = require('node:child_process');
const { addonPath } = require('./support/addon');

// Windows cannot run the ELF tools on its PE files; the Windows tests check
// the DLL's exports, imports and symbols with mingw-w64's objdump and nm on
// the build machine, and the module pins itself at load instead of a flag.
const elf = {
  skip:
    (process.platform === 'win32' && 'ELF tools and flags; the Windows tests check the PE file') ||
    (process.platform === 'darwin' && 'ELF tools and flags; scripts/checks/macos-binary.sh checks the Mach-O file'),
};

test('nm -D --defined-only lists only napi_register_module_v1', elf, () => {
  const listing = execFileSync('nm', ['-D', '--defined-only', addonPath], { encoding: 'utf8' });
  const names = listing.trim().split('\n').map((line) => line.trim().split(/\s+/).pop());
  assert.deepEqual(names, ['napi_register_module_v1']);
});

test('the shared object is marked never to be unloaded', elf, () => {
  const dynamic = execFileSync('readelf', ['-d', addonPath], { encoding: 'utf8' });
  assert.match(dynamic, /FLAGS_1.*NODELETE/);
});

// What tests change in the core (kernel, thread limits, entropy, callbacks)
// they pass in as settings; no test-only function or observer global may
// come back into the add-on.
test('the add-on holds no test hook', elf, () => {
  const listing = execFileSync('nm', ['-C', addonPath], { encoding: 'utf8' });
  const hooks = listing.split('\n').filter((line) => /ForTesting|_testing::|Observer/.test(line));
  assert.deepEqual(hooks, []);
});
