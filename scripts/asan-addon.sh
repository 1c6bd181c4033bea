#!/usr/bin/env bash
# The JavaScript test suite once against an add-on built with AddressSanitizer
# and UndefinedBehaviorSanitizer (module allocator: malloc, so ASan sees every
# block). Node itself is not instrumented, so the ASan runtime is preloaded;
# leak detection is off because V8 keeps memory until exit by design (leaks of
# the add-on are checked by scripts/valgrind-addon.sh and the RSS soaks).
#   scripts/asan-addon.sh [test files...]     (ASAN_ADDON_BUILD_DIR picks the build)
# Without arguments: every tests/js file, then stress-hostile and stress-workers.
set -euo pipefail
cd "$(dirname "$0")/.."
dir=${ASAN_ADDON_BUILD_DIR:-build-asan-addon}
cmake -S . -B "$dir" -DCMAKE_BUILD_TYPE=RelWithDebInfo -DARGON2_NATIVE_SANITIZE=ON \
  -DARGON2_NATIVE_TESTS=OFF -DARGON2_NATIVE_BENCH=OFF -DARGON2_NATIVE_WERROR=ON >/dev/null
cmake --build "$dir" --parallel "$(nproc)" --target argon2_native foreign_wrap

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
export ARGON2_NATIVE_BUILD_DIR="$dir"

# Tests that cannot run under ASan: one runs node under an address-space
# limit from the start (ulimit -v), which ASan's shadow memory of terabytes
# cannot meet; two need freed memory (working memory, dropped results) to
# leave the resident set at once, which ASan's quarantine keeps on purpose.
# Their files run with a name pattern that lists every other top-level test.
unfit='working memory the system cannot supply|kept pieces make room|leave no 256 MiB behind'
plain=() limited=()
for file in "${tests[@]}"; do
  if grep -qE "$unfit" "$file"; then limited+=("$file"); else plain+=("$file"); fi
done
status=0
if [ ${#plain[@]} -gt 0 ]; then LD_PRELOAD="$asan" node --test "${plain[@]}" || status=1; fi
for file in "${limited[@]}"; do
  pattern=$(node - "$file" "$unfit" <<'JS'
const [file, unfit] = process.argv.slice(2);
const source = require('node:fs').readFileSync(file, 'utf8');
const names = [...source.matchAll(/^test\(\s*(['"`])(.*?)\1/gm)].map((m) => m[2]).filter((n) => !new RegExp(unfit).test(n));
if (names.length === 0) process.exit(1);
console.log(`^(${names.map((n) => n.replace(/[.*+?^${}()|[\]\\]/g, '\\$&')).join('|')})$`);
JS
  )
  LD_PRELOAD="$asan" node --test --test-name-pattern="$pattern" "$file" || status=1
done

# With the whole suite (no file arguments) also the hostile-string and
# worker-termination stresses. (Not the resident-set soaks: ASan's
# quarantine holds freed memory on purpose, so the resident set grows.)
if [ $# -eq 0 ]; then
  LD_PRELOAD="$asan" node scripts/stress-hostile.js || status=1
  LD_PRELOAD="$asan" node scripts/stress-workers.js 10 16 || status=1
fi
exit "$status"
