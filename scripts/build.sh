#!/usr/bin/env bash
# Configures and builds everything into build/ (programs and DLLs in build/bin/).
# The compiler's output is shown only when something fails.
set -euo pipefail
trap 'echo "$(basename "$0"): failed at line $LINENO: $BASH_COMMAND" >&2' ERR
here=$(cd "$(dirname "$0")/.." && pwd)
build="${VEXA_BUILD_DIR:-$here/build}"
mkdir -p "$build"
log="$build/build.log"
# Configured every time (quick once configured), so that a first configure
# that was interrupted is completed instead of leaving a broken build folder.
if ! cmake -S "$here" -B "$build" -DCMAKE_TOOLCHAIN_FILE="$here/cmake/toolchain-mingw-i686.cmake" \
      -DCMAKE_BUILD_TYPE=Release >"$log" 2>&1; then
  cat "$log" >&2
  exit 1
fi
if ! cmake --build "$build" -j"$(nproc)" -- --no-print-directory >"$log" 2>&1; then
  { grep -E -A8 'error|Error' "$log" || tail -40 "$log"; } | head -80 >&2 || true
  echo "build failed; the whole output is in $log" >&2
  exit 1
fi
