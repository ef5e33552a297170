#!/usr/bin/env bash
# Rewrites docs/codes.md from the code table: builds, then writes what
# `vexareport --codes` prints (LF line ends). The unit test
# CodesMarkdown.DocsFileIsTheGeneratedText fails until this has been run
# after a change of a code, its name or its texts.
set -euo pipefail
trap 'echo "$(basename "$0"): failed at line $LINENO: $BASH_COMMAND" >&2' ERR
here=$(cd "$(dirname "$0")/.." && pwd)
build="${VEXA_BUILD_DIR:-$here/build}"
cd "$here"
bash scripts/build.sh
. scripts/wine_env.sh "$build"
tmp="$here/docs/codes.md.new"
start_wine
trap 'rm -f "$tmp"; stop_wine' EXIT
wine "$build/bin/vexareport.exe" --codes </dev/null | tr -d '\r' >"$tmp"
if [ ! -s "$tmp" ]; then
  echo "vexareport --codes printed nothing" >&2
  exit 1
fi
mv "$tmp" docs/codes.md
echo "docs/codes.md written"
