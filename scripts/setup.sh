#!/usr/bin/env bash
# One command on a fresh Debian 12 (or Ubuntu 22.04+) machine that has
# Node.js 18+ with npm from any source: install the Debian packages the build
# and the tests need, install the npm packages, build the add-on, run the
# demo. As root it calls apt-get itself; otherwise it uses sudo.
set -euo pipefail
cd "$(dirname "$0")/.."

need_node() {
  echo "setup.sh: $1. Install Node.js 18 or later with npm (the official tarball," \
    "your distribution's nodejs and npm packages, or a version manager), then run this again." >&2
  exit 1
}
command -v node >/dev/null || need_node "node is not on PATH"
[ "$(node -p 'Number(process.versions.node.split(".")[0])')" -ge 18 ] || need_node "Node.js $(node --version) is too old"
command -v npm >/dev/null || need_node "npm is not on PATH"

packages=(cmake g++ make googletest libgtest-dev libbenchmark-dev
          nlohmann-json3-dev binutils
          clang clang-format libclang-rt-14-dev valgrind
          lld-14 wasi-libc libc++-14-dev-wasm32 libc++abi-14-dev-wasm32 libclang-rt-14-dev-wasm32)
missing=()
for pkg in "${packages[@]}"; do
  dpkg-query -W -f='${Status}' "$pkg" 2>/dev/null | grep -q 'install ok installed' || missing+=("$pkg")
done

if [ ${#missing[@]} -gt 0 ]; then
  echo "installing: ${missing[*]}"
  if [ "$(id -u)" -eq 0 ]; then
    as_root=()
  elif command -v sudo >/dev/null; then
    as_root=(sudo)
  else
    echo "setup.sh: not root and no sudo; as root, run: apt-get install -y ${missing[*]}" >&2
    exit 1
  fi
  "${as_root[@]}" apt-get update -qq
  "${as_root[@]}" env DEBIAN_FRONTEND=noninteractive apt-get install -y -qq "${missing[@]}"
fi

npm ci --no-audit --no-fund
node scripts/build.js
npm run demo
