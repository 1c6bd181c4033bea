#!/usr/bin/env bash
# The JavaScript test suite once against an add-on built with AddressSanitizer
# and UndefinedBehaviorSanitizer (module allocator: malloc, so ASan sees every
# block). Node itself is not instrumented, so the ASan runtime is preloaded;
# leak detection is off because V8 keeps memory until exit by design (leaks of
# the add-on are checked by scripts/ci/valgrind-addon.sh and the RSS soaks).
#   scripts/ci/asan-addon.sh [test files...]     (the asan-addon preset, in build/asan-addon/)
# Without arguments: every tests/js file, then scripts/stress/hostile.js and workers.js.
set -euo pipefail
cd "$(dirname "$0")/../.."
dir=build/asan-addon
cmake --preset asan-addon >/dev/null
cmake --build --preset asan-addon --parallel "${CMAKE_BUILD_PARALLELISM:-$(nproc)}"

if [ $# -gt 0 ]; then
  tests=("$@")
else
  mapfile -t tests < <(ls tests/js/*.test.js tests/js/*.test.mjs 2>/dev/null)
fi
asan=$(g++ -print-file-name=libasan.so)
# allocator_may_return_null: a stored hash asking for terabytes must come back
# as "Memory allocation error", as it does with the real allocator.
# max_allocation_size_mb: nothing may ask ASan for more than the machine has.
export ASAN_OPTIONS="detect_leaks=0:allocator_may_return_null=1:max_allocation_size_mb=8192:abort_on_error=1:${ASAN_OPTIONS:-}"
export UBSAN_OPTIONS="print_stacktrace=1:halt_on_error=1:${UBSAN_OPTIONS:-}"
export FAST_ARGON2_BUILD_DIR="$dir"

# The few tests that cannot run under ASan read this and skip themselves,
# saying why: one runs node under an address-space limit from the start
# (ulimit -v), which ASan's shadow memory of terabytes cannot meet; two need
# freed memory (working memory, dropped results) to leave the resident set
# at once, which ASan's quarantine keeps on purpose.
export FAST_ARGON2_SANITIZED=AddressSanitizer
status=0
LD_PRELOAD="$asan" node --test "${tests[@]}" || status=1

# With the whole suite (no file arguments) also the hostile-string and
# worker-termination stresses. (Not the resident-set soaks: ASan's
# quarantine holds freed memory on purpose, so the resident set grows.)
if [ $# -eq 0 ]; then
  LD_PRELOAD="$asan" node scripts/stress/hostile.js || status=1
  LD_PRELOAD="$asan" node scripts/stress/workers.js 10 16 || status=1
fi
exit "$status"
