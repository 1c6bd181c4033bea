#!/usr/bin/env bash
# A user's install of the packed packages on a machine without a toolchain:
# builds the prebuilt add-ons, packs every package (npm run pack:all, into
# dist/), then runs the pack smoke test with a PATH that holds no cmake, g++
# or make, inside a private mount namespace in which every libmimalloc file
# (and mimalloc.h) reads as empty; last, with the tools back on PATH, a build
# from the sources package alone. Needs root.
set -euo pipefail
cd "$(dirname "$0")/../.."
source scripts/lib/ci-cache.sh

# Every row's cross compiler or linker (the targets table in CMakePresets.json).
mapfile -t cross < <(node scripts/targets.js missing-debs)
command -v ccache >/dev/null || cross+=(ccache)
if [ ${#cross[@]} -gt 0 ]; then
  apt-get update -qq
  DEBIAN_FRONTEND=noninteractive apt-get install -y -qq "${cross[@]}" >/dev/null
fi
[ -d node_modules/node-api-headers ] || npm ci --no-audit --no-fund --ignore-scripts
use_ccache
started=$SECONDS
node scripts/prebuild.js
node --test tests/js/prebuilt.test.js | grep -E '^# (linux|pass|fail)'
node scripts/pack-all.js
echo "pack-install: prebuilt add-ons built and checked in $((SECONDS - started)) s"

inside=$(cat <<'EOS'
set -euo pipefail
hidden=0
for file in /usr/lib/*/libmimalloc* /usr/lib/libmimalloc* /usr/local/lib/libmimalloc* /usr/include/mimalloc*.h; do
  [ -e "$file" ] && [ ! -d "$file" ] || continue
  mount --bind /dev/null "$file"
  hidden=$((hidden + 1))
done
echo "pack-install: $hidden libmimalloc files hidden"
node scripts/ci/pack-smoke.js --no-toolchain --from-source
EOS
)
started=$SECONDS
unshare --mount --propagation private bash -c "$inside"
echo "pack-install: user-style installs passed in $((SECONDS - started)) s"
