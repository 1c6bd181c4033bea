#!/usr/bin/env bash
# ThreadSanitizer over the threaded engine: the engine, hash-operation,
# salt, concurrency and working-memory tests built with -fsanitize=thread (the module
# allocator is malloc in this build, so TSan sees every block).
#   scripts/tsan.sh            (TSAN_BUILD_DIR picks the build directory)
set -euo pipefail
cd "$(dirname "$0")/.."
dir=${TSAN_BUILD_DIR:-build-tsan}
tests=(argon2_engine_test hash_operations_test salt_test concurrency_test working_memory_test)
cmake -S . -B "$dir" -DCMAKE_BUILD_TYPE=RelWithDebInfo -DARGON2_NATIVE_TSAN=ON \
  -DARGON2_NATIVE_ADDON=OFF -DARGON2_NATIVE_BENCH=OFF -DARGON2_NATIVE_WERROR=ON >/dev/null
cmake --build "$dir" --parallel "$(nproc)" --target "${tests[@]}"
export TSAN_OPTIONS="halt_on_error=1 second_deadlock_stack=1 ${TSAN_OPTIONS:-}"
status=0
for test in "${tests[@]}"; do
  echo "tsan: $test"
  "$dir/$test" --gtest_brief=1 || status=1
done
exit "$status"
