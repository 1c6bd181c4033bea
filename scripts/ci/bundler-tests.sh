#!/usr/bin/env bash
# fast-argon2/wasm through the bundlers applications use, each at its
# defaults (esbuild ESM and IIFE, Vite build and dev server, webpack 5,
# Rollup with node-resolve's browser condition, Parcel 2), in Debian's
# headless chromium (tests/bundlers/). The package is the packed main package,
# installed as a user installs it into a project of its own; the bundlers
# come from tests/bundlers' lock file through the CI cache's npm cache.
set -euo pipefail
cd "$(dirname "$0")/../.."
source scripts/lib/ci-cache.sh
source scripts/lib/packed.sh
source scripts/lib/chromium.sh

ensure_chromium
[ -d node_modules/node-api-headers ] || npm ci --no-audit --no-fund --ignore-scripts
node scripts/build-wasm.js --if-stale
app="$(mktemp -d)"
trap 'rm -rf "$app"' EXIT
cp -r tests/bundlers/package.json tests/bundlers/package-lock.json tests/bundlers/bundlers.test.js tests/bundlers/app "$app/"
(cd "$app" && PUPPETEER_SKIP_DOWNLOAD=1 npm ci --no-audit --no-fund --silent --cache "$ci_cache/npm-cache")
install_packed "$app" -
FAST_ARGON2_VECTORS="$PWD/tests/vectors/argon2.json" node --test "$app/bundlers.test.js"
