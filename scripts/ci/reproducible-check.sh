#!/usr/bin/env bash
# Reproducible add-ons: two clean clones of HEAD, in folders whose names and
# depths differ, build the prebuilt add-ons as `npm run prebuild` does, the
# second with its clock a day and a half ahead (libfaketime), another time
# zone, locale, umask and job count, on half the processors; each add-on
# must come out byte for byte the same in both. No compiler cache: a hit would hand the second
# clone the first one's objects, and the check would compare a file with
# itself. Zig's cache keeps only its compiled C and C++ runtimes for us,
# which are the toolchain's, not the build's.
#   scripts/ci/reproducible-check.sh [folder ...]   (default: the four below;
#   any folder of scripts/prebuild.js, wasm32 included)
# Checks what HEAD holds: changes not committed are not in the clones.
set -euo pipefail
cd "$(dirname "$0")/../.."
source scripts/lib/ci-cache.sh
started=$SECONDS
step() { echo "reproducible: $* ($((SECONDS - started)) s)"; }

folders=("$@")
[ ${#folders[@]} -gt 0 ] || folders=(linux-x64 linux-arm64 win32-x64 darwin-arm64 wasm32)

# Those rows' cross compilers (the targets table in CMakePresets.json).
mapfile -t missing < <(node scripts/targets.js missing-debs "${folders[@]}")
command -v faketime >/dev/null || missing+=(faketime)
if [ ${#missing[@]} -gt 0 ]; then
  step "installing ${missing[*]}"
  debian_install "${missing[@]}"
fi
git diff --quiet HEAD -- src third_party cmake CMakeLists.txt CMakePresets.json scripts/prebuild.js ||
  echo "reproducible: note: uncommitted changes are not checked (the clones hold HEAD)" >&2

work=$(mktemp -d "${TMPDIR:-/tmp}/fast-argon2-reproducible.XXXXXX")
trap 'rm -rf "$work"' EXIT
unset CMAKE_C_COMPILER_LAUNCHER CMAKE_CXX_COMPILER_LAUNCHER
export CCACHE_DISABLE=1
# Zig's compiled runtimes from the shared cache; objects of ours in a cache
# of each clone's own.
node scripts/lib/zig.js >/dev/null
export ZIG_GLOBAL_CACHE_DIR="$ci_cache/zig-cache/global"

first="$work/a"
second="$work/second-clone/fast-argon2-built-later"
build() { # folder of the clone, then what runs the build
  local dir=$1
  shift
  git clone -q --no-local --no-hardlinks "$PWD" "$dir"
  (cd "$dir" && npm ci --omit=dev --ignore-scripts --no-audit --no-fund --silent)
  (cd "$dir" && env ZIG_LOCAL_CACHE_DIR="$dir/.zig-cache" "$@" node scripts/prebuild.js "${folders[@]}") \
    >"$dir.log" 2>&1 || { tail -40 "$dir.log"; echo "reproducible: the build in $dir failed" >&2; return 1; }
}
step "building ${folders[*]} in two clones"
build "$first" env TZ=UTC LC_ALL=C.UTF-8 CMAKE_BUILD_PARALLELISM=6 &
first_pid=$!
# The second clone starts later and, to its tools, 36 hours later still.
sleep 2
# It also sees half the processors: a linker that splits its work by the
# processors it has must not put their count into the file.
allowed=()
for range in $(taskset -pc $$ 2>/dev/null | sed 's/.*: //' | tr ',' ' '); do
  for ((cpu = ${range%-*}; cpu <= ${range#*-}; cpu++)); do allowed+=("$cpu"); done
done
fewer=()
if [ ${#allowed[@]} -gt 1 ]; then
  half=("${allowed[@]:0:$((${#allowed[@]} / 2))}")
  fewer=(taskset -c "$(IFS=,; echo "${half[*]}")")
fi
build "$second" "${fewer[@]}" faketime -f +36h env TZ=Pacific/Kiritimati LC_ALL=C CMAKE_BUILD_PARALLELISM=3 sh -c 'umask 077 && exec "$@"' sh &
second_pid=$!
status=0
wait "$first_pid" || status=1
wait "$second_pid" || status=1
[ "$status" -eq 0 ] || exit 1
step "built"

differ=()
for folder in "${folders[@]}"; do
  # Every file the folder ships: the add-on, or wasm32's two modules.
  for a in "$first/prebuilds/$folder"/*; do
    b="$second/prebuilds/$folder/${a##*/}"
    if cmp -s "$a" "$b"; then
      printf 'reproducible: %-34s %s\n' "$folder/${a##*/}" "$(sha256sum <"$a" | cut -c1-64)"
    else
      printf 'reproducible: %-34s DIFFERS (%s bytes differ)\n' "$folder/${a##*/}" "$( (cmp -l "$a" "$b" || true) | wc -l)"
      differ+=("$folder/${a##*/}")
    fi
  done
done
if [ ${#differ[@]} -gt 0 ]; then
  [ -z "${FAST_ARGON2_REPRODUCIBLE_KEEP:-}" ] || { trap - EXIT; echo "reproducible: kept $work"; }
  echo "reproducible: ${differ[*]} differ between the two clones" >&2
  exit 1
fi
step "${folders[*]}: identical"

# What a user runs to check a release: one clone's add-on rebuilt from its
# sources against the other clone's SHA256SUMS.
(cd "$second/prebuilds" && for folder in "${folders[@]}"; do sha256sum "$folder"/*; done) >"$work/SHA256SUMS"
check=${folders[0]}
node "$first/scripts/verify-binaries.js" --sums "$work/SHA256SUMS" "$check" | grep -v '^verify-binaries: building'
step "npm run verify-binaries $check"
