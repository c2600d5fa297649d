#!/usr/bin/env bash
# Runs every `sh` block of the README in order, from the top folder of the checkout, as a new user
# would type them; stops at the first block that fails. CI runs this on a fresh clone.
#   run_commands.sh [README.md]
set -euo pipefail
root=$(cd "$(dirname "$0")/../.." && pwd)
readme=${1:-$root/README.md}
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
cd "$root"
count=0
while read -r n line; do
  echo "=== README.md:$line ==="
  cat "$work/block_$n.sh"
  echo "---"
  if ! bash -euo pipefail "$work/block_$n.sh" < /dev/null; then
    echo "README block at line $line failed"
    exit 1
  fi
  count=$((count + 1))
done < <(bash "$root/tests/readme/extract_blocks.sh" "$readme" sh "$work")
[ "$count" -gt 0 ] || { echo "no sh block in $readme"; exit 1; }
echo "all $count README command blocks ran"
