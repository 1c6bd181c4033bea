#!/usr/bin/env bash
# The C++ tests built with AddressSanitizer and UndefinedBehaviorSanitizer.
set -euo pipefail
cd "$(dirname "$0")/.."
dir=build-asan
# The C++ tests link the core with its test hooks, wipe observer included.
cmake -S . -B "$dir" -DCMAKE_BUILD_TYPE=RelWithDebInfo -DARGON2_NATIVE_SANITIZE=ON \
  -DARGON2_NATIVE_ADDON=OFF -DARGON2_NATIVE_BENCH=OFF -DARGON2_NATIVE_WERROR=ON >/dev/null
cmake --build "$dir" --parallel "$(nproc)"
ASAN_OPTIONS=detect_leaks=1:allocator_may_return_null=1 UBSAN_OPTIONS=print_stacktrace=1 \
  ctest --test-dir "$dir" --output-on-failure --parallel "$(nproc)"
