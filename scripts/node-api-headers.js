'use strict';
// Where the build takes node_api.h from: the running Node.js's own headers
// when they are installed and of its exact version, else the npm package
// node-api-headers (a dependency), resolved from this package's directory so
// that wherever npm hoisted it, the copy this package depends on is found.
// Run as a script it prints the folder (CMake asks it), or exits 1.
const fs = require('node:fs');
const path = require('node:path');

const root = path.join(__dirname, '..');

function headerVersion(dir) {
  let text;
  try {
    text = fs.readFileSync(path.join(dir, 'node_version.h'), 'utf8');
  } catch {
    return null;
  }
  const part = (name) => (text.match(new RegExp(`#define NODE_${name}_VERSION (\\d+)`)) || [])[1];
  const parts = ['MAJOR', 'MINOR', 'PATCH'].map(part);
  return parts.every(Boolean) ? parts.join('.') : null;
}

function installedNodeHeaders() {
  const nodedir = process.env.npm_config_nodedir;
  const candidates = [
    path.resolve(process.execPath, '..', '..', 'include', 'node'),
    nodedir && path.join(nodedir, 'include', 'node'),
    '/usr/include/node',
    '/usr/local/include/node',
  ].filter(Boolean);
  return candidates.find(
    (dir) => fs.existsSync(path.join(dir, 'node_api.h')) && headerVersion(dir) === process.versions.node
  );
}

function packagedHeaders() {
  try {
    const manifest = require.resolve('node-api-headers/package.json', { paths: [root] });
    const dir = path.join(path.dirname(manifest), 'include');
    return fs.existsSync(path.join(dir, 'node_api.h')) ? dir : undefined;
  } catch {
    return undefined;
  }
}

// { dir, from } or null.
function findNodeApiHeaders() {
  const installed = installedNodeHeaders();
  if (installed) return { dir: installed, from: `Node.js ${process.versions.node}'s own headers` };
  const packaged = packagedHeaders();
  if (packaged) return { dir: packaged, from: 'the npm package node-api-headers' };
  return null;
}

module.exports = { findNodeApiHeaders };

if (require.main === module) {
  const found = findNodeApiHeaders();
  if (!found) process.exit(1);
  process.stdout.write(found.dir);
}
