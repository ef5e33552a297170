#!/usr/bin/env bash
# The test command: installs what is missing, builds, and runs every unit and
# scenario test under Wine. Ends with CTest's summary and a list of every test
# that was run again after a crash of Wine itself or was skipped.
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
# The test wrappers write their reruns and skips here (tests/run_in_program_folder.sh,
# tests/conftest.py).
export VEXA_TEST_NOTES="$build/test-notes.txt"
rm -f "$VEXA_TEST_NOTES"
status=0
ctest --output-on-failure -j"$(nproc)" --timeout 1800 "$@" || status=$?
if [ -s "$VEXA_TEST_NOTES" ]; then
  echo "Reruns and skips ($(wc -l <"$VEXA_TEST_NOTES")):"
  sed 's/^/  /' "$VEXA_TEST_NOTES"
else
  echo "Reruns and skips: none"
fi
exit "$status"
