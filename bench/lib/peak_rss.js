'use strict';
// Peak resident memory of one defaults hash above an idle Node.js process,
// and the time of a process's first hash, each sample in a fresh child so
// that nothing measured earlier in this run is still mapped.
const { spawnSync } = require('node:child_process');
const path = require('node:path');
const { runtimeOf } = require('./libraries');

const CHILD = path.join(__dirname, 'peak_rss_child.js');

// MiB above idle for one child, or throws with the child's reason.
function peakAboveIdleMiB(key) {
  const child = spawnSync(runtimeOf(key), [CHILD, key], { encoding: 'utf8', timeout: 120000 });
  if (child.status !== 0) throw new Error(`child exited with ${child.status}: ${(child.stderr || '').trim().split('\n')[0]}`);
  const result = JSON.parse(child.stdout);
  if (result.error) throw new Error(result.error);
  return { mib: (result.peakKiB - result.idleKiB) / 1024, idleKiB: result.idleKiB, peakKiB: result.peakKiB, peakReset: result.peakReset };
}

// The first and the median warm defaults hash of one fresh child, in ms.
function firstAndWarm(key) {
  const child = spawnSync(runtimeOf(key), [CHILD, key, 'first'], { encoding: 'utf8', timeout: 120000 });
  if (child.status !== 0) throw new Error(`child exited with ${child.status}: ${(child.stderr || '').trim().split('\n')[0]}`);
  const result = JSON.parse(child.stdout);
  if (result.error) throw new Error(result.error);
  return result;
}

module.exports = { peakAboveIdleMiB, firstAndWarm };
