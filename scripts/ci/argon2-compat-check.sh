#!/usr/bin/env bash
# Hashes stored by the `argon2` npm package verify here and the other way
# round (bench/argon2-compat.test.js), with that package installed under
# bench/ as a peer, never in the project itself.
set -euo pipefail
cd "$(dirname "$0")/../.."
npm --prefix bench ci --no-audit --no-fund --silent
node -e "require.resolve('argon2', { paths: ['bench'] })" 2>/dev/null || {
  echo "argon2-compat: the argon2 package did not install under bench/" >&2
  exit 1
}
echo "argon2-compat: argon2 $(node -p "require('./bench/node_modules/argon2/package.json').version") from bench/"
node --test bench/argon2-compat.test.js
