#!/usr/bin/env bash
# memcheck over the add-on, in a build whose module allocator is malloc (so
# memcheck sees every block) and with debug information:
#  1. constant time: tagsEqual on tags marked undefined must draw no report,
#     while a deliberately early-exit comparison on the same data must;
#  2. a short JavaScript run of every export (tests/valgrind/addon_run.js)
#     under node must show no definite leak and no memory error whose stack
#     passes through the add-on. Node's and V8's own reports are not ours and
#     are left out.
#   scripts/ci/valgrind-addon.sh      (the valgrind preset, in build/valgrind/)
set -euo pipefail
cd "$(dirname "$0")/../.."
dir=build/valgrind
command -v valgrind >/dev/null || { echo "valgrind-addon: install valgrind" >&2; exit 1; }
# Release code generation (what ships), plus -g for the stacks.
cmake --preset valgrind >/dev/null
cmake --build --preset valgrind --parallel "${CMAKE_BUILD_PARALLELISM:-$(nproc)}"
g++ -std=c++20 -O2 -g -Isrc tests/valgrind/tags_equal_ct.cc "$dir/libargon2_core.a" -pthread \
  -o "$dir/tags_equal_ct"

status=0
echo "valgrind-addon: tagsEqual with undefined (secret) tags"
if valgrind -q --error-exitcode=3 "$dir/tags_equal_ct" tags; then
  echo "  no branch or index depends on a tag byte"
else
  echo "  FAIL: memcheck saw tag-dependent control flow in tagsEqual" >&2
  status=1
fi
set +e
valgrind -q --error-exitcode=3 "$dir/tags_equal_ct" control >/dev/null 2>"$dir/ct-control.log"
control=$?
set -e
if [ "$control" -eq 3 ]; then
  echo "  control: the early-exit comparison is flagged ($(grep -c 'Conditional jump' "$dir/ct-control.log") report(s)), so the check has teeth"
else
  echo "  FAIL: memcheck did not flag the early-exit control (exit $control)" >&2
  status=1
fi

echo "valgrind-addon: memcheck over a short JavaScript run"
log="$dir/memcheck-node.log"
valgrind --leak-check=full --show-leak-kinds=definite --errors-for-leak-kinds=definite \
  --num-callers=40 --log-file="$log" \
  node tests/valgrind/addon_run.js "$(pwd)/$dir/fast_argon2.node" || status=1
# Keep the records (errors and definite leaks) whose stack runs through the add-on.
node - "$log" <<'JS' || status=1
const text = require('node:fs').readFileSync(process.argv[2], 'utf8');
const lines = text.split('\n').map((line) => line.replace(/^==\d+== ?/, ''));
const records = [];
let current = null;
for (const line of lines) {
  if (line === '') { if (current) records.push(current); current = null; continue; }
  if (!current) current = [];
  current.push(line);
}
if (current) records.push(current);
const isProblem = (r) => /^(Invalid|Conditional jump|Use of uninitialised|Syscall param|Mismatched|.*definitely lost in)/.test(r[0]);
const throughAddon = records.filter((r) => isProblem(r) && r.some((l) => /fast_argon2\.node|fastargon2::/.test(l)));
// A Promise's deferred is the host's allocation, freed only by resolving or
// rejecting it, which Node-API refuses once a worker's environment is being
// torn down: calls still in flight in a terminated worker leave 8 bytes each.
const hostDeferred = (r) => /definitely lost/.test(r[0]) && /napi_create_promise/.test(r[2] || '');
const deferred = throughAddon.filter(hostDeferred);
const ours = throughAddon.filter((r) => !hostDeferred(r));
const all = records.filter(isProblem).length;
const definite = (text.match(/definitely lost: ([\d,]+) bytes in ([\d,]+) blocks/) || [, '0', '0']);
console.log(`  ${all} memcheck record(s) in all (node's included); process-wide definitely lost: ` +
  `${definite[1]} bytes in ${definite[2]} blocks`);
for (const r of deferred) {
  console.log(`  host-owned: ${r[0].replace(/ in loss record.*/, '')} (napi_create_promise: deferreds of calls ` +
    'in flight when a worker was terminated; Node-API cannot settle or free them during teardown)');
}
console.log(`  ${ours.length} error(s) or definite leak(s) of the add-on's own`);
for (const r of ours) console.log('  ' + r.join('\n  '));
process.exit(ours.length === 0 ? 0 : 1);
JS
exit "$status"
