#!/usr/bin/env bash
# fast-argon2/wasm in a real browser: Debian's chromium, headless, driven
# by puppeteer-core (which downloads no browser), loading the browser entry
# and examples/browser/ from a local HTTP server (tests/browser/). Installs
# chromium with apt as root (scripts/lib/chromium.sh).
set -euo pipefail
cd "$(dirname "$0")/../.."
source scripts/lib/ci-cache.sh
source scripts/lib/chromium.sh
ensure_chromium
[ -e build/fast_argon2.node ] || node scripts/build.js
node scripts/build-wasm.js --if-stale
PUPPETEER_SKIP_DOWNLOAD=1 npm --prefix tests/browser ci --no-audit --no-fund --silent --cache "$ci_cache/npm-cache"
node --test tests/browser/browser.test.js
