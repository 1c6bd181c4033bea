'use strict';
// Sets the size of the host's worker pool for the test file that calls it,
// before anything can start the pool. In the Windows build of Node.js the
// pool is already running when a script's first line runs (measured with
// Node.js 20), so there the file runs again in a child process that has the
// size in its environment from the start; the child writes the results.
const { spawnSync } = require('node:child_process');

function usePoolSize(size) {
  const wanted = String(size);
  if (process.env.UV_THREADPOOL_SIZE === wanted) return;
  process.env.UV_THREADPOOL_SIZE = wanted;
  if (process.platform !== 'win32') return;
  const child = spawnSync(process.execPath, [...process.execArgv, require.main.filename, ...process.argv.slice(2)], {
    stdio: 'inherit',
  });
  process.exit(child.status ?? 1);
}

module.exports = { usePoolSize };
