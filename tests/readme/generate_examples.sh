#!/usr/bin/env bash
# Turns the `cpp` blocks of the README into one C++ source for readme_examples.
#   generate_examples.sh <README.md> <output .cpp>
# A block of nothing but #include lines names what the examples need: it stands at the top of the
# source, and nothing else is included before the examples (readme_example.h declares only their
# table). Every other block becomes a function: a block that declares its own `Vireon::Cam cam`
# runs alone; any other gets a connected camera as `cam`. #line keeps compiler messages pointing
# into the README.
set -euo pipefail
readme=$1 output=$2
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
here=$(cd "$(dirname "$0")" && pwd)
"$here/extract_blocks.sh" "$readme" cpp "$work" > "$work/blocks"
only_includes() { ! grep -Evq '^[[:space:]]*(#include[[:space:]].*)?$' "$1"; }
{
  echo "// Generated from $readme by generate_examples.sh; do not edit."
  while read -r n line; do
    if only_includes "$work/block_$n.cpp"; then
      echo "#line $line \"$readme\""
      cat "$work/block_$n.cpp"
    fi
  done < "$work/blocks"
  echo "#include \"readme_example.h\""
  table=""
  while read -r n line; do
    block="$work/block_$n.cpp"
    only_includes "$block" && continue
    if grep -Eq 'Vireon::Cam[[:space:]]+cam[[:space:];]' "$block"; then
      echo "static void ReadmeExample$n(Vireon::Cam&) {"
      own=false
    else
      echo "static void ReadmeExample$n([[maybe_unused]] Vireon::Cam& cam) {"
      own=true
    fi
    echo "#line $line \"$readme\""
    cat "$block"
    echo "}"
    table+="    {\"README.md:$line\", &ReadmeExample$n, $own},"$'\n'
  done < "$work/blocks"
  echo "extern const ReadmeExample kReadmeExamples[] = {"
  printf '%s' "$table"
  echo "};"
  echo "extern const int kReadmeExampleCount = static_cast<int>(sizeof kReadmeExamples / sizeof kReadmeExamples[0]);"
} > "$output.tmp"
mv "$output.tmp" "$output"
