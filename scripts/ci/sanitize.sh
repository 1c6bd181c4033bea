#!/usr/bin/env bash
# The C++ tests built with AddressSanitizer and UndefinedBehaviorSanitizer.
set -euo pipefail
cd "$(dirname "$0")/../.."
jobs=${CMAKE_BUILD_PARALLELISM:-$(nproc)}
# The C++ tests and the add-on link the same core; the tests pass their own settings.
cmake --preset sanitize >/dev/null
cmake --build --preset sanitize --parallel "$jobs"
ASAN_OPTIONS=detect_leaks=1:allocator_may_return_null=1 UBSAN_OPTIONS=print_stacktrace=1 \
  ctest --test-dir build/sanitize --output-on-failure --parallel "$jobs"
