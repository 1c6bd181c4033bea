#!/usr/bin/env bash
# The Windows add-on as Windows' loader sees it (mingw-w64's objdump and nm):
# it exports napi_register_module_v1 alone, imports only system DLLs at load,
# takes node.exe's Node-API functions through its one delay-load import
# (bound to the host executable on first use), and holds no test hook.
#   scripts/checks/windows-binary.sh FILE.node UNSTRIPPED.node
# The delay-load import and the hooks are read from the unstripped file's
# symbols, the rest from FILE (the one that ships).
#   scripts/checks/windows-binary.sh FILE.node FILE.node.map   (an ARM64 file)
# An ARM64 file is read with LLVM's llvm-readobj: its linker made the
# delay-load imports (no descriptor symbol to read) and it keeps no symbols,
# so there the test hooks are not looked for, and the stack protector is
# read with the link's map.
set -euo pipefail
file=$1
if llvm-readobj-14 --file-headers "$file" 2>/dev/null | grep -q 'IMAGE_FILE_MACHINE_ARM64'; then
  exec bash "$(dirname "$0")/windows-arm64-binary.sh" "$@"
fi
symbols=$2
objdump=x86_64-w64-mingw32-objdump
nm=x86_64-w64-mingw32-nm
# The C runtime, the kernel, and what mimalloc and the random bytes need
# (advapi32 for the large-page privilege, bcrypt for the system generator).
allowed='ADVAPI32.dll bcrypt.dll KERNEL32.dll msvcrt.dll'

listing=$("$objdump" -p "$file")
names=$("$nm" "$symbols")
problems=()

exports=$(sed -n '/^\[Ordinal\/Name Pointer\] Table/,/^$/p' <<<"$listing" | awk '/\[ *[0-9]+\]/ {print $NF}')
[ "$exports" = napi_register_module_v1 ] || problems+=("exports: $(tr '\n' ' ' <<<"$exports")")

dlls=$(awk '/DLL Name:/ {print $3}' <<<"$listing")
for dll in $dlls; do
  tr ' ' '\n' <<<"$allowed" | grep -qixF -- "$dll" || problems+=("imports from $dll at load")
done
imported_from() {
  awk -v dll="$1" '/DLL Name:/ {inside = ($3 == dll); next}
                   inside && /^\t[0-9a-f]+\t +[0-9]+ +/ {print $3}
                   inside && /^$/ {inside = 0}' <<<"$listing"
}

delayed=$(awk '$3 ~ /^__DELAY_IMPORT_DESCRIPTOR_/ {print $3}' <<<"$names")
[[ "$delayed" =~ ^__DELAY_IMPORT_DESCRIPTOR_.*libnode_api_a$ ]] ||
  problems+=("delay-load imports: ${delayed:-none} (expected the Node-API library's alone)")
node_api=$(awk '$2 == "I" && $3 ~ /^__imp_(napi|node_api)_/ {print substr($3, 7)}' <<<"$names")
[ -n "$node_api" ] || problems+=("no Node-API function imported")

hooks=$("$nm" -C "$symbols" | grep -E 'ForTesting|_testing::|Observer' || true)
[ -z "$hooks" ] || problems+=("test hooks: $hooks")

# Hardening (cmake/hardening.cmake): loaded at a random 64-bit address, data
# never executable, and the stack protector's runtime linked in.
characteristics=$(awk '/^DllCharacteristics/ {on = 1; next} on && /^\t+[A-Z_]+$/ {print $1; next} {on = 0}' <<<"$listing")
for flag in DYNAMIC_BASE HIGH_ENTROPY_VA NX_COMPAT; do
  grep -qx "$flag" <<<"$characteristics" || problems+=("DllCharacteristics without $flag")
done
protector=$(awk '$3 == "__stack_chk_fail" {print "stack protector"}' <<<"$names")
[ -n "$protector" ] || problems+=("no stack protector (__stack_chk_fail)")

echo "windows-binary: $file"
echo "  exports: $(tr '\n' ' ' <<<"$exports")"
for dll in $dlls; do
  echo "  $dll at load: $(imported_from "$dll" | wc -l) functions"
done
echo "  node.exe (the host executable), delay-loaded: $(grep -c . <<<"$node_api" || true) Node-API functions"
echo "  hardening: $(tr '\n' ' ' <<<"$characteristics")$protector"
if [ ${#problems[@]} -gt 0 ]; then
  printf '  problem: %s\n' "${problems[@]}" >&2
  exit 1
fi
echo "  one export, system DLLs at load, Node-API from the host, no test hook"
