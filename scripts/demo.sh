#!/usr/bin/env bash
# The built-in demo: installs what is missing, builds, lays out a program
# folder with the suite's stand-ins in a temporary folder, runs vexabldn.exe
# there under Wine and prints its log.
set -euo pipefail
trap 'echo "$(basename "$0"): failed at line $LINENO: $BASH_COMMAND" >&2' ERR
here=$(cd "$(dirname "$0")/.." && pwd)
build="${VEXA_BUILD_DIR:-$here/build}"
bash "$here/scripts/setup.sh"
bash "$here/scripts/build.sh"
. "$here/scripts/wine_env.sh" "$build"
trap stop_wine EXIT
start_wine

demo=$(mktemp -d "${TMPDIR:-/tmp}/vexabldn-demo.XXXXXX")
cp -r "$build/bin/." "$demo/"
mkdir -p "$demo/config" "$demo/EventLog"
printf '[ADMIN_CONSOLE_CLIENT_AGENT_LOG_SECTION]\r\nlogfilesize=512000\r\nlogtracelevel_error=1\r\nlogtracelevel_warn=1\r\nlogtracelevel_info=1\r\nlogtracelevel_debug=1\r\n' \
  >"$demo/config/vexaconf.ini"

echo "Program folder: $demo"
cd "$demo"
set +e
wine ./vexabldn.exe "http://127.0.0.1:8080/build/" "http://localhost:8080/build/" </dev/null
code=$?
set -e
echo "vexabldn.exe exit code: $code"
echo "--- EventLog\\vexabldn.log ---"
wine ./vexalogcat.exe 'EventLog\vexabldn.log' </dev/null
