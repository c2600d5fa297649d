#!/usr/bin/env bash
# Turns every `cpp` block of the README into a function of one C++ source for readme_examples.
#   generate_examples.sh <README.md> <output .inc>
# A block that declares its own `Vireon::Cam cam` runs alone; any other gets a connected camera as `cam`.
# #line keeps compiler messages pointing into the README.
set -euo pipefail
readme=$1 output=$2
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
here=$(cd "$(dirname "$0")" && pwd)
{
  echo "// Generated from $readme by generate_examples.sh; do not edit."
  table=""
  while read -r n line; do
    block="$work/block_$n.cpp"
    if grep -Eq 'Vireon::Cam[[:space:]]+cam[[:space:];]' "$block"; then
      echo "static void ReadmeExample$n(Vireon::Cam&) {"
    else
      echo "static void ReadmeExample$n([[maybe_unused]] Vireon::Cam& cam) {"
    fi
    echo "#line $line \"$readme\""
    cat "$block"
    echo "}"
    table+="    {\"README.md:$line\", &ReadmeExample$n, $(grep -Eq 'Vireon::Cam[[:space:]]+cam[[:space:];]' "$block" && echo false || echo true)},"$'\n'
  done < <("$here/extract_blocks.sh" "$readme" cpp "$work")
  echo "static const ReadmeExample kReadmeExamples[] = {"
  printf '%s' "$table"
  echo "};"
} > "$output.tmp"
mv "$output.tmp" "$output"
