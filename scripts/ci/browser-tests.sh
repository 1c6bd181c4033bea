#!/usr/bin/env bash
# fast-argon2/wasm in a real browser: Debian's chromium, headless, driven
# by puppeteer-core (which downloads no browser), loading the browser entry
# and examples/browser/ from a local HTTP server (tests/browser/). Installs
# chromium with apt as root, keeping its .deb files in the CI cache.
set -euo pipefail
cd "$(dirname "$0")/../.."
source scripts/lib/ci-cache.sh

if ! command -v chromium >/dev/null; then
  [ "$(id -u)" -eq 0 ] || { echo "browser-tests: needs chromium: apt-get install -y chromium" >&2; exit 1; }
  archives="$ci_cache/apt-archives"
  mkdir -p "$archives/partial"
  install_chromium() {
    DEBIAN_FRONTEND=noninteractive apt-get install -y -qq --no-install-recommends \
      -o Dir::Cache::archives="$archives" chromium >/dev/null
  }
  # The package lists setup.sh fetched serve, unless the mirror moved on.
  install_chromium || { apt-get update -qq && install_chromium; }
fi
[ -e build/fast_argon2.node ] || node scripts/build.js
node scripts/build-wasm.js --if-stale
PUPPETEER_SKIP_DOWNLOAD=1 npm --prefix tests/browser ci --no-audit --no-fund --silent --cache "$ci_cache/npm-cache"
node --test tests/browser/browser.test.js
