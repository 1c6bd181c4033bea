#!/usr/bin/env bash
# Fails when clang-format (the repository's .clang-format) would change any
# tracked C++ file of the project's own (third_party/ is upstream's code, kept
# as upstream wrote it), and names the files.
set -euo pipefail
cd "$(dirname "$0")/../.."
command -v clang-format >/dev/null || { echo "format: clang-format not installed" >&2; exit 1; }
changed=()
while IFS= read -r file; do
  if ! clang-format --dry-run --Werror "$file" >/dev/null 2>&1; then changed+=("$file"); fi
done < <(git ls-files '*.cc' '*.h' ':!:third_party/')
if [ ${#changed[@]} -gt 0 ]; then
  echo "format: clang-format $(clang-format --version | grep -o '[0-9][0-9.]*' | head -1) would change:" >&2
  printf '  %s\n' "${changed[@]}" >&2
  echo "run: git ls-files '*.cc' '*.h' ':!:third_party/' | xargs clang-format -i" >&2
  exit 1
fi
echo "format: $(git ls-files '*.cc' '*.h' ':!:third_party/' | wc -l) C++ files unchanged by clang-format"
