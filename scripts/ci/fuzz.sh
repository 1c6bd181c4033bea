#!/usr/bin/env bash
# libFuzzer over the hashing core (clang, ASan + UBSan, malloc allocator).
#   scripts/ci/fuzz.sh                 every target for FUZZ_SECONDS (default 60) each
#   FUZZ_SECONDS=10 scripts/ci/fuzz.sh the short smoke that CI runs
#   FUZZ_TARGETS="verify" scripts/ci/fuzz.sh
# New inputs collect in build/fuzz/corpus/<target>; a finding is saved under
# build/fuzz/artifacts/<target>/ and makes the script exit non-zero.
# Reproduce one with: build/fuzz/fuzz/<target>_fuzz <file>
set -euo pipefail
cd "$(dirname "$0")/../.."
dir=build/fuzz
seconds=${FUZZ_SECONDS:-60}
targets=${FUZZ_TARGETS:-"phc_reader phc_writer base64 verify"}

cmake --preset fuzz >/dev/null
cmake --build --preset fuzz --parallel "${CMAKE_BUILD_PARALLELISM:-$(nproc)}" >/dev/null
node fuzz/seed_corpus.js "$dir/corpus"

export ASAN_OPTIONS=${ASAN_OPTIONS:-detect_leaks=1:abort_on_error=1}
export UBSAN_OPTIONS=${UBSAN_OPTIONS:-print_stacktrace=1:halt_on_error=1}
status=0
summary=()
for target in $targets; do
  mkdir -p "$dir/corpus/$target" "$dir/artifacts/$target"
  log="$dir/artifacts/$target.log"
  echo "fuzz: $target for ${seconds}s"
  if "$dir/fuzz/${target}_fuzz" "$dir/corpus/$target" "fuzz/corpus/$target" \
      -max_total_time="$seconds" -max_len=4096 -timeout=10 -rss_limit_mb=2048 \
      -print_final_stats=1 -artifact_prefix="$dir/artifacts/$target/" >"$log" 2>&1; then
    runs=$(sed -n 's/^stat::number_of_executed_units: *//p' "$log" | tail -1)
    summary+=("$target: ${runs:-?} executions in ${seconds}s, no finding")
  else
    status=1
    summary+=("$target: FINDING (see $log and $dir/artifacts/$target/)")
    tail -40 "$log"
  fi
done
printf '%s\n' "${summary[@]}"
exit "$status"
