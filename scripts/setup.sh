#!/usr/bin/env bash
# One command on a fresh Debian 12 machine: install what the build and the
# tests need, install the npm packages (which builds the add-on), run the demo.
set -euo pipefail
cd "$(dirname "$0")/.."

packages=(cmake g++ make libmimalloc-dev googletest libgtest-dev libbenchmark-dev
          nlohmann-json3-dev binutils
          clang clang-format libclang-rt-14-dev valgrind)
missing=()
for pkg in "${packages[@]}"; do
  dpkg-query -W -f='${Status}' "$pkg" 2>/dev/null | grep -q 'install ok installed' || missing+=("$pkg")
done

if [ ${#missing[@]} -gt 0 ]; then
  echo "installing: ${missing[*]}"
  if [ "$(id -u)" -eq 0 ]; then
    apt-get update -qq
    DEBIAN_FRONTEND=noninteractive apt-get install -y -qq "${missing[@]}"
  elif command -v sudo >/dev/null; then
    sudo apt-get update -qq
    sudo DEBIAN_FRONTEND=noninteractive apt-get install -y -qq "${missing[@]}"
  else
    echo "please install as root: apt-get install -y ${missing[*]}" >&2
    exit 1
  fi
fi

npm ci --no-audit --no-fund
npm run demo
