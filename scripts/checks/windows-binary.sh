#!/usr/bin/env bash
# The Windows add-on as Windows' loader sees it (mingw-w64's objdump and nm):
# it exports napi_register_module_v1 alone, imports only system DLLs and
# node.exe (from node.exe only Node-API functions), and holds no test hook.
#   scripts/checks/windows-binary.sh FILE.node [UNSTRIPPED.node]
# The hook check reads the symbols of the unstripped file when given.
set -euo pipefail
file=$1
symbols=${2:-$1}
objdump=x86_64-w64-mingw32-objdump
nm=x86_64-w64-mingw32-nm
# The C runtime, the kernel, and what mimalloc and the random bytes need
# (advapi32 for the large-page privilege, bcrypt for the system generator).
allowed='ADVAPI32.dll bcrypt.dll KERNEL32.dll msvcrt.dll node.exe'

listing=$("$objdump" -p "$file")
problems=()

exports=$(sed -n '/^\[Ordinal\/Name Pointer\] Table/,/^$/p' <<<"$listing" | awk '/\[ *[0-9]+\]/ {print $NF}')
[ "$exports" = napi_register_module_v1 ] || problems+=("exports: $(tr '\n' ' ' <<<"$exports")")

dlls=$(awk '/DLL Name:/ {print $3}' <<<"$listing")
for dll in $dlls; do
  grep -qixw -- "$dll" <<<"$(tr ' ' '\n' <<<"$allowed")" || problems+=("imports from $dll")
done

# Names imported from each DLL: the rows under its "DLL Name" line.
imported_from() {
  awk -v dll="$1" '/DLL Name:/ {inside = ($3 == dll); next}
                   inside && /^\t[0-9a-f]+\t +[0-9]+ +/ {print $3}
                   inside && /^$/ {inside = 0}' <<<"$listing"
}
from_node=$(imported_from node.exe)
non_napi=$(grep -Ev '^(napi|node_api)_' <<<"$from_node" || true)
[ -z "$non_napi" ] || problems+=("from node.exe, not Node-API: $(tr '\n' ' ' <<<"$non_napi")")

hooks=$("$nm" -C "$symbols" | grep -E 'ForTesting|_testing::|Observer' || true)
[ -z "$hooks" ] || problems+=("test hooks: $hooks")

echo "windows-binary: $file"
echo "  exports: $(tr '\n' ' ' <<<"$exports")"
for dll in $dlls; do
  echo "  $dll: $(imported_from "$dll" | wc -l) functions"
done
if [ ${#problems[@]} -gt 0 ]; then
  printf '  problem: %s\n' "${problems[@]}" >&2
  exit 1
fi
echo "  only system DLLs and node.exe's Node-API, one export, no test hook"
