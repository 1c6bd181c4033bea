#!/usr/bin/env bash
# Every stress script against one build of the add-on, with bounded counts
# and time; exits non-zero on the first failure.
#   scripts/stress/run.sh                     (FAST_ARGON2_BUILD_DIR picks the build, default build/)
#   STRESS_SECONDS=300 scripts/stress/run.sh  longer mixed soak (default 60 s)
set -euo pipefail
cd "$(dirname "$0")/../.."
seconds=${STRESS_SECONDS:-60}
run() {
  echo "== $*"
  "$@"
}
run node scripts/stress/hostile.js
run node scripts/stress/async.js 10000 6
run node scripts/stress/workers.js 20 16
run node scripts/stress/nproc.js
run node scripts/stress/sync.js 100000
run node scripts/stress/mixed.js "$seconds"
