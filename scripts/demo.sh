#!/usr/bin/env bash
# The built-in demo: installs what is missing, builds, lays out a program
# folder with the suite's stand-ins in a temporary folder and, against a
# local HTTP server on loopback, fetches and verifies a build the way the
# protection-product job does (manifest "vexadef.ini" and the setup file it
# names, with length, CRC-32 and MD5 checks), then prints the program's log.
set -euo pipefail
trap 'echo "$(basename "$0"): failed at line $LINENO: $BASH_COMMAND" >&2' ERR
here=$(cd "$(dirname "$0")/.." && pwd)
build="${VEXA_BUILD_DIR:-$here/build}"
bash "$here/scripts/setup.sh"
bash "$here/scripts/build.sh"
. "$here/scripts/wine_env.sh" "$build"

demo=$(mktemp -d "${TMPDIR:-/tmp}/vexabldn-demo.XXXXXX")
server_pid=""
cleanup() {
  [ -n "$server_pid" ] && kill "$server_pid" 2>/dev/null || true
  stop_wine
}
trap cleanup EXIT
start_wine

# The program folder: build/bin plus the download-stage runner, logging on.
program="$demo/program"
mkdir -p "$program"
cp -r "$build/bin/." "$program/"
cp "$build/tests/vexadl.exe" "$program/"
mkdir -p "$program/config" "$program/EventLog"
printf '[ADMIN_CONSOLE_CLIENT_AGENT_LOG_SECTION]\r\nlogfilesize=512000\r\nlogtracelevel_error=1\r\nlogtracelevel_warn=1\r\nlogtracelevel_info=1\r\nlogtracelevel_debug=1\r\n' \
  >"$program/config/vexaconf.ini"

# The server side: a build folder with its manifest and setup file.
served="$demo/server/build"
mkdir -p "$served"
cp "$build/bin/testdouble.exe" "$served/vexasetup.exe"
/usr/bin/python3 - "$served" <<'PY'
import hashlib, os, sys
folder = sys.argv[1]
data = open(os.path.join(folder, "vexasetup.exe"), "rb").read()
text = "".join(f"[{s}]\r\nfilename=vexasetup.exe\r\nfilelength={len(data)}\r\n"
               f"checksum={hashlib.md5(data).hexdigest()}\r\n"
               for s in ("CVAV32", "CVAV64", "CLAGNT32", "CLAGNT64"))
open(os.path.join(folder, "vexadef.ini"), "w", newline="").write(text)
PY
port=$(/usr/bin/python3 -c 'import socket; s=socket.socket(); s.bind(("127.0.0.1", 0)); print(s.getsockname()[1])')
/usr/bin/python3 -m http.server "$port" --bind 127.0.0.1 --directory "$demo/server" \
  >"$demo/server.log" 2>&1 &
server_pid=$!
for _ in $(seq 50); do
  /usr/bin/python3 -c "import socket; socket.create_connection(('127.0.0.1', $port), 1)" 2>/dev/null && break
  sleep 0.1
done

echo "Program folder: $program"
cd "$program"
echo "--- vexabldn.exe start-up"
wine ./vexabldn.exe "http://127.0.0.1:$port/build/" "http://localhost:$port/build/" </dev/null || true
echo "--- build download from http://127.0.0.1:$port/build/ (second URL http://localhost:$port/build/)"
wine ./vexadl.exe build2 "http://127.0.0.1:$port/build" "http://localhost:$port/build/" 0 0 </dev/null
echo "--- files kept in the program's build folder"
ls -l "$program/build"
echo "--- EventLog\\vexabldn.log"
wine ./vexalogcat.exe 'EventLog\vexabldn.log' </dev/null
