#!/usr/bin/env bash
# The test command: installs what is missing, builds, and runs every unit and
# scenario test under Wine. Ends with CTest's summary.
set -euo pipefail
trap 'echo "$(basename "$0"): failed at line $LINENO: $BASH_COMMAND" >&2' ERR
here=$(cd "$(dirname "$0")/.." && pwd)
build="${VEXA_BUILD_DIR:-$here/build}"
bash "$here/scripts/setup.sh"
bash "$here/scripts/build.sh"
. "$here/scripts/wine_env.sh" "$build"
trap stop_wine EXIT
start_wine
cd "$build"
ctest --output-on-failure -j"$(nproc)" --timeout 1800 "$@" || exit $?
