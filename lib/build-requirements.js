'use strict';
// What a build from source needs, each with where to get it, checked before
// CMake runs so that every missing piece is named at once instead of one
// failure deep inside it. Read by the sources' build script (scripts/build.js)
// and by `fast-argon2 build`, which also names the sources package when it
// is not installed; `npm run pack:all` ships this file in both packages.
const { spawnSync } = require('node:child_process');
const fs = require('node:fs');

const ADDON_FILE = 'fast_argon2.node';
// The file, at the top of the sources, in which each build records where
// its add-on is, so that the loader finds a build made outside build/.
const BUILD_RECORD = 'fast-argon2-build.json';

function output(command, args) {
  const result = spawnSync(command, args, { encoding: 'utf8' });
  return result.status === 0 ? result.stdout : null;
}
function hasCommand(name) {
  return spawnSync('sh', ['-c', `command -v ${name}`], { stdio: 'ignore' }).status === 0;
}
function hasFile(...candidates) {
  return candidates.some((file) => fs.existsSync(file));
}
// The first dotted number a tool prints about itself, as [major, minor].
function versionOf(command, args) {
  const text = output(command, args);
  const match = text && text.match(/(\d+)(?:\.(\d+))?/);
  return match ? [Number(match[1]), Number(match[2] || 0)] : null;
}
function atLeast(version, major, minor = 0) {
  return version !== null && (version[0] > major || (version[0] === major && version[1] >= minor));
}

const onMac = process.platform === 'darwin';
const compiler = process.env.CXX || (onMac ? 'c++' : 'g++');

// The tools every build needs. `deb` names the Debian and Ubuntu package.
function toolRequirements() {
  return [
    { what: 'cmake 3.20 or later', deb: 'cmake', ok: () => atLeast(versionOf('cmake', ['--version']), 3, 20) },
    {
      what: `a C++20 compiler (${compiler} 10 or later)`,
      deb: 'g++',
      ok: () => atLeast(versionOf(compiler, ['-dumpfullversion', '-dumpversion']), 10),
    },
    { what: 'a C compiler (for the bundled mimalloc)', deb: 'gcc', ok: () => hasCommand(process.env.CC || 'gcc') || hasCommand('cc') },
    { what: 'make', deb: 'make', ok: () => hasCommand('make') },
  ];
}

// The message for what is missing: one line each, then the command that
// installs the system packages. `npm` entries name an npm package and a hint.
function missingReport(missing) {
  const lines = missing.map((r) =>
    r.deb ? `  - ${r.what}: Debian/Ubuntu package ${r.deb}` : `  - ${r.what}: npm package ${r.npm} (${r.hint})`
  );
  const debs = missing.filter((r) => r.deb).map((r) => r.deb);
  if (debs.length > 0 && onMac) lines.push('On macOS:  xcode-select --install  (Apple clang, make), and  brew install cmake');
  else if (debs.length > 0) lines.push(`Install the Debian packages with:  sudo apt-get install -y ${debs.join(' ')}`);
  return `fast-argon2: cannot build from source, missing:\n${lines.join('\n')}`;
}

module.exports = { toolRequirements, missingReport, hasFile, compiler, onMac, ADDON_FILE, BUILD_RECORD };
