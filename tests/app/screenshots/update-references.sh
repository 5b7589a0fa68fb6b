#!/usr/bin/env bash
# Renders the reference pictures the screenshot test compares with, with the same pinned
# font configuration (fonts.conf) the test uses. Usage: update-references.sh PROGRAM
set -euo pipefail
here=$(cd "$(dirname "$0")" && pwd)
program=$(realpath "$1")
scratch=$(mktemp -d)
trap 'rm -rf "$scratch"' EXIT
mkdir -p "$here/reference" "$scratch/data" "$scratch/tmp"
for language in en nl; do
  env -u DISPLAY HOME="$scratch" VELLUMOR_DATA_DIR="$scratch/data" TMPDIR="$scratch/tmp" TZ=Europe/Amsterdam \
    FONTCONFIG_FILE="$here/fonts.conf" LC_ALL=C.UTF-8 \
    "$program" --render-screenshots "$scratch/$language" --language "$language"
  for file in panel images privacy; do
    cp "$scratch/$language/$file.png" "$here/reference/$language-$file.png"
  done
done
