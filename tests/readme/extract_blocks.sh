#!/usr/bin/env bash
# Prints the fenced blocks of one language from a Markdown file.
#   extract_blocks.sh <file.md> <language> <output folder>
# Writes each block to <output folder>/block_<N>.<language> and, on standard output, a line
# "<N> <first line of the block in the file>" per block, in the order they stand.
set -euo pipefail
file=$1 language=$2 out=$3
mkdir -p "$out"
rm -f "$out"/block_*."$language"
awk -v lang="$language" -v out="$out" '
  inside && /^```[ \t]*$/ { inside = 0; close(name); next }
  inside { print > name; next }
  $0 ~ ("^```" lang "[ \t]*$") { inside = 1; ++n; name = out "/block_" n "." lang; printf "" > name; print n, NR + 1 }
  END { if (inside) { print "unterminated block in " FILENAME > "/dev/stderr"; exit 1 } }
' "$file"
