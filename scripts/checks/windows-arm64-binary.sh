#!/usr/bin/env bash
# The Windows on Arm add-on as Windows' loader sees it (llvm-readobj): an
# ARM64 file exporting napi_register_module_v1 alone, importing only system
# DLLs at load, and taking node.exe's Node-API functions through its one
# delay-load import (bound to the host executable on first use), each of
# them one that node.exe exports (node-api-headers' def/node_api.def);
# loaded at a random 64-bit address with data never executable; and built
# with the stack protector: the file keeps no symbols, so the link's map
# (MAP, written beside the build's copy) gives the address of
# __stack_chk_fail, and the functions' calls to it are counted in the code.
#   scripts/checks/windows-arm64-binary.sh FILE.node FILE.node.map
set -euo pipefail
repo="$(cd "$(dirname "$0")/../.." && pwd)"
file=$1
map=${2:-}
readobj=$(command -v llvm-readobj || command -v llvm-readobj-14)
objdump=$(command -v llvm-objdump || command -v llvm-objdump-14)
allowed='ADVAPI32.dll bcrypt.dll KERNEL32.dll msvcrt.dll'
def="$repo/node_modules/node-api-headers/def/node_api.def"
problems=()

machine=$("$readobj" --file-headers "$file" | awk '/Machine:/ {print $2}')
[ "$machine" = IMAGE_FILE_MACHINE_ARM64 ] || problems+=("machine $machine")
exports=$("$readobj" --coff-exports "$file" | awk '/Name:/ {print $2}')
[ "$exports" = napi_register_module_v1 ] || problems+=("exports: $(tr '\n' ' ' <<<"$exports")")

imports=$("$readobj" --coff-imports "$file")
# "DLL symbol" for each import, "delay:DLL symbol" for the delay-loaded ones.
table=$(awk '/^Import \{/ {kind = ""} /^DelayImport \{/ {kind = "delay:"}
             /^  Name:/ {dll = kind $2} /^ +Symbol:/ {print dll, $2}' <<<"$imports")
dlls=$(awk '$1 !~ /^delay:/ {print $1}' <<<"$table" | sort -u)
for dll in $dlls; do
  tr ' ' '\n' <<<"$allowed" | grep -qixF -- "$dll" || problems+=("imports from $dll at load")
done
delayed=$(awk '$1 ~ /^delay:/ {print substr($1, 7)}' <<<"$table" | sort -u)
[ "$(tr '[:upper:]' '[:lower:]' <<<"$delayed")" = node.exe ] ||
  problems+=("delay-load imports: ${delayed:-none} (expected node.exe alone)")
node_api=$(awk '$1 ~ /^delay:/ {print $2}' <<<"$table" | sort -u)
[ -n "$node_api" ] || problems+=("no Node-API function delay-loaded")
unknown=$(comm -23 <(cat <<<"$node_api") <(awk 'NR > 1 && NF {print $1}' "$def" | tr -d '\r' | sort -u))
[ -z "$unknown" ] || problems+=("delay-loaded but not exported by node.exe: $(tr '\n' ' ' <<<"$unknown")")
characteristics=$("$readobj" --file-headers "$file" |
  awk '/IMAGE_DLL_CHARACTERISTICS_/ {sub("IMAGE_DLL_CHARACTERISTICS_", "", $1); print $1}')
for flag in DYNAMIC_BASE HIGH_ENTROPY_VA NX_COMPAT; do
  grep -qx "$flag" <<<"$characteristics" || problems+=("DllCharacteristics without $flag")
done
# The map is the file's own when it names the file's link time; the
# protector is there when the code calls __stack_chk_fail from its functions
# (Zig's runtime provides it and the guard; each protected function's
# epilogue compares the guard and branches to the call).
protected=0
if [ -z "$map" ] || [ ! -f "$map" ]; then
  problems+=("no link map (${map:-none given}): the stack protector cannot be read from a file without symbols")
else
  stamp=$("$readobj" --file-headers "$file" | awk '/TimeDateStamp:/ {gsub(/[()]/, "", $NF); print tolower($NF)}')
  grep -qi "Timestamp is ${stamp#0x} " "$map" || problems+=("$map is not the map of $file (link time $stamp)")
  fail_at=$(awk '$2 == "__stack_chk_fail" {print $3}' "$map" | sed 's/^0*//')
  if [ -z "$fail_at" ]; then
    problems+=("no stack protector (__stack_chk_fail not linked)")
  else
    protected=$("$objdump" -d "$file" | grep -cE "^\s*[0-9a-f]+:.*\sbl\s+0x0*${fail_at}\b" || true)
    [ "$protected" -ge 20 ] || problems+=("stack protector: only $protected calls to __stack_chk_fail")
  fi
fi
for place in "$repo" /tmp/ /var/cache/ /root/ /home/; do
  ! grep -aqF -- "$place" "$file" || problems+=("holds the build path $place")
done

echo "windows-binary: $file (ARM64, $(($(stat -c %s "$file") / 1024)) KiB)"
echo "  exports: $(tr '\n' ' ' <<<"$exports")"
for dll in $dlls; do
  echo "  $dll at load: $(awk -v d="$dll" '$1 == d' <<<"$table" | wc -l) functions"
done
echo "  node.exe (the host executable), delay-loaded: $(grep -c . <<<"$node_api" || true) Node-API functions"
echo "  hardening: $(tr '\n' ' ' <<<"$characteristics")stack protector ($protected calls to __stack_chk_fail)"
if [ ${#problems[@]} -gt 0 ]; then
  printf '  problem: %s\n' "${problems[@]}" >&2
  exit 1
fi
echo "  one export, system DLLs at load, Node-API from the host"
