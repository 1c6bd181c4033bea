'use strict';
// Loads the native add-on: a prebuilt binary shipped for this platform when
// there is one, else the one built from source by `npm install`.
const fs = require('node:fs');
const path = require('node:path');

const root = path.join(__dirname, '..');
const candidates = [
  path.join(root, 'prebuilds', `${process.platform}-${process.arch}`, 'argon2_native.node'),
  path.join(root, 'build', 'argon2_native.node'),
];

const found = candidates.find((file) => fs.existsSync(file));
if (!found) {
  throw new Error(
    'argon2-native: the native add-on has not been built. ' +
      `Run \`npm rebuild argon2-native\` (or \`node ${path.join(root, 'scripts', 'build.js')}\`); ` +
      'the build needs the Debian packages cmake g++ make libmimalloc-dev. ' +
      'If your package manager skipped install scripts, allow the one of argon2-native.'
  );
}

module.exports = require(found);
