#!/usr/bin/env bash
# The macOS add-ons, cross-built here as `npm run prebuild` builds them (Zig
# from the registry, Debian's ld64.lld), then read by
# scripts/checks/macos-binary.sh. Nothing here runs them: that takes a Mac.
#   scripts/macos-prebuilds.sh
# Zig, its compiled C++ runtime and the Node.js binaries the check reads are
# kept in the CI cache.
set -euo pipefail
cd "$(dirname "$0")/.."
source scripts/lib/ci-cache.sh
started=$SECONDS
step() { echo "macos: $* ($((SECONDS - started)) s)"; }

missing=()
command -v ld64.lld-14 >/dev/null || command -v ld64.lld >/dev/null || missing+=(lld)
command -v llvm-objdump-14 >/dev/null || command -v llvm-objdump >/dev/null || missing+=(llvm-14)
if [ ${#missing[@]} -gt 0 ]; then
  step "installing ${missing[*]}"
  sudo=()
  [ "$(id -u)" -eq 0 ] || sudo=(sudo)
  "${sudo[@]}" apt-get update -qq
  "${sudo[@]}" env DEBIAN_FRONTEND=noninteractive apt-get install -y -qq "${missing[@]}" >/dev/null
fi
[ -d node_modules/node-api-headers ] || npm ci --no-audit --no-fund --ignore-scripts

step "building with $(node scripts/lib/zig.js | sed 's|.*/npm/||; s|/zig$||') and ld64.lld"
node scripts/prebuild.js darwin-x64 darwin-arm64 | grep '^prebuild:'
step "reading the Mach-O files"
bash scripts/checks/macos-binary.sh prebuilds/darwin-x64/argon2_native.node prebuilds/darwin-arm64/argon2_native.node
step "done"
