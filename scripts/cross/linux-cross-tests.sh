#!/usr/bin/env bash
# The rows of the targets table (CMakePresets.json) with an `emulated` field,
# Linux on other CPUs (32-bit Arm, POWER, big-endian IBM Z) and musl, from an
# x86-64 Debian machine. For each: the C++
# tests cross-built (Debian's compilers; Zig for musl, as static programs)
# and run under qemu-user (x64 musl natively), then the prebuilt add-on as
# `npm run prebuild` builds it, packed as its platform package and laid out
# beside the packed fast-argon2 in a project, where a runtime of that target
# loads it through the package (the loader must take the platform package)
# and checks every known answer:
# the registry's node-linux-<arch> under qemu-user, and for musl, which has
# no Node.js here, Bun's musl build on Debian's musl loader (under qemu for
# arm64), with Debian's glibc libstdc++ and a shim (tests/musl/glibc_shim.c).
# The targets run side by side; speed means nothing under emulation.
#
#   bash scripts/cross/linux-cross-tests.sh      (as root, or with the tools installed)
set -euo pipefail
repo="$(cd "$(dirname "$0")/../.." && pwd)"
cd "$repo"
source scripts/lib/ci-cache.sh
source scripts/lib/packed.sh

# folder (the tests-<folder> and prebuild-<folder> presets), compiler, its
# Debian package, qemu, qemu's library prefix, registry's Node.js
mapfile -t TARGETS < <(node scripts/targets.js emulated glibc)
# The newest Node.js the registry has for every one.
NODE_VERSION=20.11.0
# folder, Zig target, qemu ('' to run natively), Bun package, its libstdc++
mapfile -t MUSL_TARGETS < <(node scripts/targets.js emulated musl)
BUN_VERSION=1.5.0
[ ${#TARGETS[@]} -gt 0 ] && [ ${#MUSL_TARGETS[@]} -gt 0 ] || { echo "linux-cross: no emulated rows in the targets table" >&2; exit 1; }

need=()
for target in "${TARGETS[@]}"; do
  read -r _ compiler deb _ _ _ <<<"$target"
  command -v "$compiler" >/dev/null || need+=("$deb")
done
command -v aarch64-linux-gnu-g++ >/dev/null || need+=(g++-aarch64-linux-gnu)  # arm64 libstdc++
[ -e /lib/ld-musl-x86_64.so.1 ] || need+=(musl)
command -v qemu-s390x >/dev/null || need+=(qemu-user)
command -v ccache >/dev/null || need+=(ccache)
command -v cmake >/dev/null || need+=(cmake)
command -v make >/dev/null || need+=(make)
[ -f /usr/src/googletest/CMakeLists.txt ] || need+=(googletest)
[ -f /usr/include/nlohmann/json.hpp ] || need+=(nlohmann-json3-dev)
if [ ${#need[@]} -gt 0 ]; then
  apt-get update -qq
  DEBIAN_FRONTEND=noninteractive apt-get install -y -qq --no-install-recommends "${need[@]}" >/dev/null
fi
[ -d node_modules/node-api-headers ] || npm ci --no-audit --no-fund --ignore-scripts

use_ccache
jobs=${CMAKE_BUILD_PARALLELISM:-$(nproc)}
work="$(mktemp -d)"
trap 'rm -rf "$work"' EXIT
log_of() { printf '%s/%s.log' "$work" "$1"; }
# Runs a step with its output in a log, printed only when it fails.
step() { # name command...
  local name=$1 status=0
  shift
  "$@" >"$(log_of "$name")" 2>&1 || status=$?
  if [ "$status" -ne 0 ]; then
    echo "$name: failed (status $status)" >&2
    cat "$(log_of "$name")" >&2
  fi
  return "$status"
}

cpp_tests() { # folder (the tests-<folder> preset)
  cmake --preset "tests-$1"
  cmake --build --preset "tests-$1" --parallel "$jobs"
  # ctest runs each program through the toolchain's emulator.
  ctest --test-dir "build/tests-$1" --output-on-failure --parallel "$jobs"
}

# musl for arm64, the loader Bun's arm64 build asks for: Debian's package,
# unpacked (never installed) through a private apt state, as in
# arm64-cpp-tests.sh.
musl_arm64="$ci_cache/musl-arm64-root"
if [ ! -f "$musl_arm64/.complete" ]; then
  apt_dir="$work/apt"
  rm -rf "$musl_arm64" && mkdir -p "$apt_dir/lists/partial" "$apt_dir/cache/archives/partial" "$apt_dir/debs" "$musl_arm64"
  apt_private=(-q -o "Dir::State::Lists=$apt_dir/lists" -o "Dir::Cache=$apt_dir/cache"
    -o APT::Architectures::=amd64 -o APT::Architectures::=arm64
    -o Debug::NoLocking=1 -o APT::Sandbox::User=root)
  apt-get "${apt_private[@]}" update >/dev/null
  (cd "$apt_dir/debs" && apt-get "${apt_private[@]}" download musl:arm64 >/dev/null)
  dpkg-deb -x "$apt_dir"/debs/musl_*_arm64.deb "$musl_arm64"
  touch "$musl_arm64/.complete"
fi
# Zig once (fetched into the CI cache) before the builds that use it start.
node scripts/lib/zig.js >/dev/null

started=$SECONDS
pids=()
for target in "${TARGETS[@]}"; do
  step "${target%% *}-cpp" cpp_tests "${target%% *}" &
  pids+=($!)
done
for target in "${MUSL_TARGETS[@]}"; do
  eval "set -- $target"
  step "$1-cpp" cpp_tests "$1" &
  pids+=($!)
done
folders=()
for target in "${TARGETS[@]}" "${MUSL_TARGETS[@]}"; do folders+=("${target%% *}"); done
node scripts/prebuild.js "${folders[@]}" >"$(log_of prebuild)" 2>&1 ||
  { cat "$(log_of prebuild)"; exit 1; }
grep '^prebuild:' "$(log_of prebuild)"

# The packages as users get them: fast-argon2 installed with npm, and each
# target's platform package where npm installs it on that target.
app="$work/app"
mkdir -p "$app"
install_packed "$app" - "${folders[@]}"

known_answers() { # folder runtime [qemu and its options...]
  local folder=$1 runtime=$2
  shift 2
  cd "$app"
  # qemu-user now and then never finishes starting an emulated node (see
  # arm64-js-tests.sh): a time limit and one more try.
  local attempt
  for attempt in 1 2; do
    local status=0
    timeout --kill-after=10 300 "$@" "$runtime" "$repo/scripts/ci/known-answers.js" >"$work/$folder-answers.out" 2>&1 || status=$?
    cat "$work/$folder-answers.out"
    [ "$status" -eq 124 ] || [ "$status" -eq 137 ] || break
    echo "$folder: did not finish in 300 s under emulation (try $attempt of 2)"
  done
  [ "$status" -eq 0 ] || return "$status"
  grep -q "add-on $app/node_modules/@fast-argon2/$folder/fast_argon2.node" "$work/$folder-answers.out" &&
    ! grep -q FAST_ARGON2_WASM_FALLBACK "$work/$folder-answers.out"
}

# Bun for musl with what it needs here: a folder holding Debian's libstdc++
# and libgcc_s for the target, and the shim, built for musl by Zig, preloaded
# (and on x64 also standing in for the glibc loader libstdc++ names).
bun_musl() { # folder zig-target qemu bun-package libstdc++-folder
  local libs="$work/$1-libs"
  mkdir -p "$libs"
  ln -s "$5/libstdc++.so.6" "$5/libgcc_s.so.1" "$libs/"
  "$(node scripts/lib/zig.js)" cc -target "$2" -shared -fPIC -O2 -Wall -Wextra -Werror \
    -o "$libs/glibc-shim.so" tests/musl/glibc_shim.c
  ln -s glibc-shim.so "$libs/ld-linux-x86-64.so.2"
  local bun
  bun="$(registry_package "$4" "$BUN_VERSION")/bin/bun"
  if [ -n "$3" ]; then
    QEMU_LD_PREFIX="$musl_arm64" known_answers "$1" "$bun" "$3" \
      -E "LD_LIBRARY_PATH=$libs" -E "LD_PRELOAD=$libs/glibc-shim.so"
  else
    known_answers "$1" "$bun" env "LD_LIBRARY_PATH=$libs" "LD_PRELOAD=$libs/glibc-shim.so"
  fi
}
# Each registry package once, before they run at once.
for target in "${TARGETS[@]}"; do
  read -r _ _ _ _ _ package <<<"$target"
  registry_package "$package" "$NODE_VERSION" >/dev/null
done
for target in "${MUSL_TARGETS[@]}"; do
  eval "set -- $target"
  registry_package "$4" "$BUN_VERSION" >/dev/null
done
for target in "${TARGETS[@]}"; do
  read -r folder _ _ qemu sysroot package <<<"$target"
  QEMU_LD_PREFIX="$sysroot" step "$folder-answers" known_answers "$folder" \
    "$(registry_package "$package" "$NODE_VERSION")/bin/node" "$qemu" &
  pids+=($!)
done
for target in "${MUSL_TARGETS[@]}"; do
  eval "set -- $target"
  step "$1-answers" bun_musl "$@" &
  pids+=($!)
done

failed=0
for pid in "${pids[@]}"; do wait "$pid" || failed=1; done
for target in "${TARGETS[@]}" "${MUSL_TARGETS[@]}"; do
  folder="${target%% *}"
  echo "$folder: C++ tests: $(grep -E 'tests passed' "$(log_of "$folder-cpp")" || echo failed)"
  echo "$folder: $(grep -E '^known answers' "$(log_of "$folder-answers")" | tr '\n' ' ')"
done
echo "linux cross targets: $((SECONDS - started)) s"
exit "$failed"
