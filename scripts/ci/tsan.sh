#!/usr/bin/env bash
# ThreadSanitizer over the threaded engine: the engine, hash-operation,
# salt, concurrency and working-memory tests built with -fsanitize=thread (the module
# allocator is malloc in this build, so TSan sees every block).
#   scripts/ci/tsan.sh       (the programs are the targets of the tsan build preset)
set -euo pipefail
cd "$(dirname "$0")/../.."
dir=build/tsan
mapfile -t tests < <(node -p "require('./CMakePresets.json').buildPresets.find((p) => p.name === 'tsan').targets.join('\n')")
cmake --preset tsan >/dev/null
cmake --build --preset tsan --parallel "${CMAKE_BUILD_PARALLELISM:-$(nproc)}"
export TSAN_OPTIONS="halt_on_error=1 second_deadlock_stack=1 ${TSAN_OPTIONS:-}"
status=0
for test in "${tests[@]}"; do
  echo "tsan: $test"
  "$dir/$test" --gtest_brief=1 || status=1
done
exit "$status"
