#!/usr/bin/env bash
# The add-ons cross-built with Zig, as `npm run prebuild` builds them:
# darwin-x64 and darwin-arm64 (linked by Debian's ld64.lld), read by
# scripts/checks/macos-binary.sh, and win32-arm64 (linked by Zig's
# lld-link), read by scripts/checks/windows-binary.sh. Nothing here runs
# them: that takes a Mac or an ARM Windows machine.
#   scripts/cross/zig-prebuilds.sh
# Zig, its compiled C and C++ runtimes and the Node.js binaries the macOS
# check reads are kept in the CI cache.
set -euo pipefail
cd "$(dirname "$0")/../.."
source scripts/lib/ci-cache.sh
started=$SECONDS
step() { echo "zig-prebuilds: $* ($((SECONDS - started)) s)"; }

missing=()
command -v ld64.lld-14 >/dev/null || command -v ld64.lld >/dev/null || missing+=(lld)
command -v llvm-dlltool >/dev/null || missing+=(llvm)  # llvm-dlltool, -objcopy, -objdump, -nm, -readobj
if [ ${#missing[@]} -gt 0 ]; then
  step "installing ${missing[*]}"
  debian_install "${missing[@]}"
fi
[ -d node_modules/node-api-headers ] || npm ci --no-audit --no-fund --ignore-scripts

step "building with $(node scripts/lib/zig.js | sed 's|.*/npm/||; s|/zig$||')"
node scripts/prebuild.js darwin-x64 darwin-arm64 win32-arm64 | grep '^prebuild:'
step "reading the files"
bash scripts/checks/macos-binary.sh prebuilds/darwin-x64/fast_argon2.node prebuilds/darwin-arm64/fast_argon2.node
bash scripts/checks/windows-binary.sh prebuilds/win32-arm64/fast_argon2.node build/prebuild-win32-arm64/fast_argon2.node.map
step "done"
