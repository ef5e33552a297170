#!/usr/bin/env bash
# Configures (once) and builds everything into build/ (programs and DLLs in build/bin/).
set -euo pipefail
here=$(cd "$(dirname "$0")/.." && pwd)
build="${VEXA_BUILD_DIR:-$here/build}"
if [ ! -f "$build/CMakeCache.txt" ]; then
  cmake -S "$here" -B "$build" -DCMAKE_TOOLCHAIN_FILE="$here/cmake/toolchain-mingw-i686.cmake" \
        -DCMAKE_BUILD_TYPE=Release >/dev/null
fi
cmake --build "$build" -j"$(nproc)" -- --no-print-directory >/dev/null
