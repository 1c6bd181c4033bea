#!/usr/bin/env bash
# fast-argon2/wasm on the edge: a worker (tests/edge/worker.mjs) that hashes
# and verifies every known answer, on Cloudflare's workerd through
# `wrangler dev` (bundled by wrangler as Cloudflare documents, the `workerd`
# condition importing the module as a module) and on Vercel's edge-runtime
# (the `edge-light` condition, tests/edge/edge-runtime.mjs). The package is
# the packed main package; the tools come from tests/edge's lock file through the
# CI cache's npm cache, into a project of their own.
set -euo pipefail
repo="$(cd "$(dirname "$0")/../.." && pwd)"
cd "$repo"
source scripts/lib/ci-cache.sh
source scripts/lib/packed.sh

[ -d node_modules/node-api-headers ] || npm ci --no-audit --no-fund --ignore-scripts
node scripts/build-wasm.js --if-stale
app="$(mktemp -d)"
wrangler_pid=""
cleanup() {
  if [ -n "$wrangler_pid" ]; then kill -- "-$wrangler_pid" 2>/dev/null || true; fi
  rm -rf "$app"
}
trap cleanup EXIT
cp tests/edge/package.json tests/edge/package-lock.json tests/edge/worker.mjs tests/edge/wrangler.jsonc \
  tests/edge/edge-runtime.mjs "$app/"
(cd "$app" && npm ci --no-audit --no-fund --silent --ignore-scripts --cache "$ci_cache/npm-cache")
install_packed "$app" -

vectors="$repo/tests/vectors/argon2.json"
# The worker's answer: nothing wrong, and every case seen.
judge() { # runtime answer-file
  node -e '
    const [runtime, file, vectors] = process.argv.slice(1);
    const answer = JSON.parse(require("fs").readFileSync(file, "utf8"));
    const total = JSON.parse(require("fs").readFileSync(vectors, "utf8")).cases.length;
    if (answer.wrong.length > 0 || answer.cases !== total) {
      console.error(`${runtime}: ${answer.wrong.length} wrong of ${answer.cases}:\n  ${answer.wrong.join("\n  ")}`);
      process.exit(1);
    }
    console.log(`${runtime}: ${total} known answers through fast-argon2/wasm; stored ${answer.stored}`);' "$1" "$2" "$vectors"
}

failed=0
port="$(node -e 'const s = require("net").createServer().listen(0, "127.0.0.1", () => { console.log(s.address().port); s.close(); })')"
(cd "$app" && WRANGLER_SEND_METRICS=false exec setsid ./node_modules/.bin/wrangler dev --ip 127.0.0.1 --port "$port" \
  --log-level error >"$app/wrangler.log" 2>&1) &
wrangler_pid=$!
ready=no
for _ in $(seq 1 120); do
  if curl -sf -o /dev/null -X POST -d '{"cases": []}' "http://127.0.0.1:$port/"; then ready=yes; break; fi
  sleep 0.5
done
if [ "$ready" = yes ]; then
  curl -sf -X POST --data-binary "@$vectors" -o "$app/workerd.json" "http://127.0.0.1:$port/" &&
    judge "workerd (wrangler $(cd "$app" && node -p 'require("wrangler/package.json").version'))" "$app/workerd.json" || failed=1
else
  echo "edge: wrangler dev did not answer:" >&2
  failed=1
fi
[ "$failed" = 0 ] || cat "$app/wrangler.log" >&2
kill -- "-$wrangler_pid" 2>/dev/null || true
wait "$wrangler_pid" 2>/dev/null || true
wrangler_pid=""

(cd "$app" && node edge-runtime.mjs "$vectors" >"$app/edge-runtime.json") &&
  judge "edge-runtime $(cd "$app" && node -p 'require("edge-runtime/package.json").version')" "$app/edge-runtime.json" || failed=1
exit "$failed"
