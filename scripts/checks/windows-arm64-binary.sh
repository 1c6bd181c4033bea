#!/usr/bin/env bash
# The Windows on Arm add-on as Windows' loader sees it (llvm-readobj): an
# ARM64 file exporting napi_register_module_v1 alone, importing only system
# DLLs at load, and taking node.exe's Node-API functions through its one
# delay-load import (bound to the host executable on first use), each of
# them one that node.exe exports (node-api-headers' def/node_api.def).
#   scripts/checks/windows-arm64-binary.sh FILE.node
set -euo pipefail
repo="$(cd "$(dirname "$0")/../.." && pwd)"
file=$1
readobj=$(command -v llvm-readobj || command -v llvm-readobj-14)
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
for place in "$repo" /tmp/ /var/cache/ /root/ /home/; do
  ! grep -aqF -- "$place" "$file" || problems+=("holds the build path $place")
done

echo "windows-binary: $file (ARM64, $(($(stat -c %s "$file") / 1024)) KiB)"
echo "  exports: $(tr '\n' ' ' <<<"$exports")"
for dll in $dlls; do
  echo "  $dll at load: $(awk -v d="$dll" '$1 == d' <<<"$table" | wc -l) functions"
done
echo "  node.exe (the host executable), delay-loaded: $(grep -c . <<<"$node_api" || true) Node-API functions"
if [ ${#problems[@]} -gt 0 ]; then
  printf '  problem: %s\n' "${problems[@]}" >&2
  exit 1
fi
echo "  one export, system DLLs at load, Node-API from the host"
