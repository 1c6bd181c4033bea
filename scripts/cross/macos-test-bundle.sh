#!/usr/bin/env bash
# The C++ tests cross-built for macOS (Zig, cmake/*-macos-zig.cmake) and
# packed with the known answers into one archive per CPU, to be run on a Mac,
# where this project's CI cannot:
#   tar xzf fast-argon2-macos-tests-arm64.tar.gz && fast-argon2-macos-tests-arm64/run.sh
# Writes build/fast-argon2-macos-tests-{arm64,x64}.tar.gz; the arm64
# programs' signatures are checked here, as Apple silicon checks them.
#   scripts/cross/macos-test-bundle.sh [arm64|x64 ...]
set -euo pipefail
cd "$(dirname "$0")/../.."
source scripts/lib/ci-cache.sh
started=$SECONDS
archs=("$@")
[ ${#archs[@]} -gt 0 ] || archs=(arm64 x64)
jobs=${CMAKE_BUILD_PARALLELISM:-$(( $(nproc) < 4 ? $(nproc) : 4 ))}
strict=OFF
[ "${FAST_ARGON2_WERROR:-}" != 1 ] || strict=ON

for arch in "${archs[@]}"; do
  case "$arch" in
    arm64 | x64) ;;
    *) echo "macos-test-bundle: no such CPU: $arch (arm64 or x64)" >&2; exit 2 ;;
  esac
  preset="tests-darwin-$arch"
  build="build/$preset"
  name="fast-argon2-macos-tests-$arch"
  # The known answers are read from beside the programs (run.sh runs them there).
  cmake --preset "$preset" -DFAST_ARGON2_WERROR="$strict" >/dev/null
  cmake --build --preset "$preset" --parallel "$jobs" >/dev/null
  programs=$(cd "$build" && ctest -N | awk '/Test +#/ {print $3}')

  stage="$build/$name"
  rm -rf "$stage" && mkdir -p "$stage/bin" "$stage/vectors"
  for program in $programs; do cp "$build/$program" "$stage/bin/"; done
  cp tests/vectors/argon2.json "$stage/vectors/"
  cat >"$stage/run.sh" <<'EOS'
#!/bin/sh
# Runs every C++ test of fast-argon2 on this Mac; exits 1 if one fails.
cd "$(dirname "$0")" || exit 1
xattr -dr com.apple.quarantine . 2>/dev/null
failed=0
for program in bin/*; do
  echo "== $program"
  "$program" --gtest_brief=1 || failed=1
done
[ "$failed" = 0 ] && echo "all tests passed on $(sw_vers -productVersion) $(uname -m)"
exit "$failed"
EOS
  chmod +x "$stage/run.sh"
  if [ "$arch" = arm64 ]; then
    for program in "$stage"/bin/*; do
      node scripts/checks/macho-signature.js "$program" >/dev/null
    done
  fi
  mkdir -p build
  tar -czf "build/$name.tar.gz" -C "$build" "$name"
  echo "macos-test-bundle: build/$name.tar.gz ($(echo "$programs" | wc -w) programs, $(($(stat -c %s "build/$name.tar.gz") / 1024)) KiB) ($((SECONDS - started)) s)"
done
