#!/usr/bin/env bash
# The built-in demo: installs what is missing, builds, lays out a program
# folder with the suite's stand-ins in a temporary folder, publishes a build
# (manifest "vexadef.ini" and the setup file it names) on a local HTTP server
# on loopback, and runs the real program on the agent's typical request,
# `vexabldn.exe URL1 URL2`: download, verification, installer run (the setup
# double, which reports "installed"), product key marks, agent restart and
# the reports. Then it shows what happened, and ends with the run report
# (vexareport.exe) of that run.
#
# --failure: afterwards the same program folder makes one failing request,
# both servers unreachable (closed ports on loopback), and the report of that
# run follows, so that both reports can be read side by side.
set -euo pipefail
trap 'echo "$(basename "$0"): failed at line $LINENO: $BASH_COMMAND" >&2' ERR
here=$(cd "$(dirname "$0")/.." && pwd)
failure=false
case "${1:-}" in
  "") ;;
  --failure) failure=true ;;
  *) echo "usage: $(basename "$0") [--failure]" >&2; exit 2 ;;
esac
build="${VEXA_BUILD_DIR:-$here/build}"
bash "$here/scripts/setup.sh"
bash "$here/scripts/build.sh"
. "$here/scripts/wine_env.sh" "$build"

demo=$(mktemp -d "${TMPDIR:-/tmp}/vexabldn-demo.XXXXXX")
server_pid=""
reg32() { wine 'C:\windows\syswow64\reg.exe' "$@" </dev/null >/dev/null 2>&1; }
demo_keys='HKLM\SOFTWARE\VexaDemo'
scanner_key='HKLM\SOFTWARE\Microsoft\Windows\CurrentVersion\App Paths\Scanner.exe'
cleanup() {
  [ -n "$server_pid" ] && kill "$server_pid" 2>/dev/null || true
  # The demo's registry keys go again; the prefix stays as it was.
  reg32 delete "$demo_keys" /f || true
  reg32 delete "$scanner_key" /f || true
  stop_wine
}
trap cleanup EXIT
start_wine

# The program folder: build/bin, logging on, the suite version, the product
# information file, and the agent's service program (the test double).
program="$demo/program"
product="$demo/product"
mkdir -p "$program" "$product"
cp -r "$build/bin/." "$program/"
mkdir -p "$program/config" "$program/EventLog"
printf '[ADMIN_CONSOLE_CLIENT_AGENT_LOG_SECTION]\r\nlogfilesize=2048000\r\nlogtracelevel_error=1\r\nlogtracelevel_warn=1\r\nlogtracelevel_info=1\r\nlogtracelevel_debug=1\r\n' \
  >"$program/config/vexaconf.ini"
cp "$program/testdouble.exe" "$program/vexasrvc.exe"
win() { echo "Z:$(echo "$1" | tr / '\\')"; }
wprogram="$(win "$program")\\"
wproduct="$(win "$product")\\"
printf '[SUITE]\r\nversion=7.6.0.12\r\n[PRODUCT]\r\nversion=12.5\r\n[REGISTRY_MAP]\r\nSOFTWARE\\Microsoft\\Windows\\CurrentVersion\\App Paths\\VEXASRVC.EXE=SOFTWARE\\VexaDemo\\Agent\r\n' \
  >"$program/config/prodver.ini"
(cd "$program" && wine ./vexafixture.exe scanchk "${wprogram}scanchk.dat" --company VexaDemo --product Shield </dev/null >/dev/null)
# The client agent's folder (where the installer leaves INSTSTS.JSON) is the
# program folder; the installed product's folder holds the self-protection
# stand-in.
reg32 add 'HKLM\SOFTWARE\VexaDemo\Agent' /v Path /d "$wprogram" /f
cp "$program/vexaspi.dll" "$product/"
printf '[SELFPROTECT]\r\nwatchkey=SOFTWARE\\VexaDemo\\Shield\r\n' >"$product/vexaspi.ini"
reg32 add "$scanner_key" /v Path /d "$wproduct" /f

# The server side: a build folder with its manifest and setup file (the test
# double, told to report result 1, "installed"; the build signed it with its
# trusted test signer, as the program starts only a signed setup file).
served="$demo/server/build"
mkdir -p "$served" "$program/build"
cp "$build/bin/testdouble.exe" "$served/vexasetup.exe"
printf '1' >"$program/build/vexasetup.exe.ecd"
printf '%s' "$wprogram" >"$program/build/vexasetup.exe.resultdir"
/usr/bin/python3 - "$served" <<'PY'
import hashlib, os, sys
folder = sys.argv[1]
data = open(os.path.join(folder, "vexasetup.exe"), "rb").read()
text = "".join(f"[{s}]\r\nfilename=vexasetup.exe\r\nfilelength={len(data)}\r\n"
               f"checksum={hashlib.md5(data).hexdigest()}\r\n" for s in ("CVAV32", "CVAV64"))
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

url1="http://127.0.0.1:$port/build"
url2="http://localhost:$port/build/"
echo "Program folder: $program"
cd "$program"
echo "=== vexabldn.exe $url1 $url2"
status=0
wine ./vexabldn.exe "$url1" "$url2" </dev/null 2>/dev/null || status=$?
echo "exit code: $status (1 success, 0 failure)"
show() { echo; echo "=== $1"; }
text() { /usr/bin/python3 - "$1" <<'PY'
import sys
raw = open(sys.argv[1], "rb").read()
print(raw.decode("utf-16" if raw[:2] == b"\xff\xfe" else "utf-8", errors="replace").strip())
PY
}
show "vexabldn.ini (the driver's error code and the installer's result)"
text vexabldn.ini
show "INSTSTS.JSON (the installer's result; a failure leaves the status record here)"
text INSTSTS.JSON
show "InstAct.lst (install actions)"
/usr/bin/python3 - InstAct.lst <<'PY'
import sys
data = open(sys.argv[1], "rb").read()
for offset in range(0, len(data) - len(data) % 400, 400):
    print(data[offset:offset + 400].decode("utf-16-le").split("\0", 1)[0].strip())
PY
show "product key HKLM\\SOFTWARE\\VexaDemo\\Shield"
wine 'C:\windows\syswow64\reg.exe' query 'HKLM\SOFTWARE\VexaDemo\Shield' </dev/null 2>/dev/null | tr -d '\r' | grep -E 'REG_' || echo "(absent)"
show "the setup file was started as"
grep -a '^commandline=' build/vexasetup.exe.record || echo "(not started)"
show "the client agent was restarted as"
grep -a '^commandline=' vexasrvc.exe.record || echo "(not restarted)"
show "self-protection requests (vexaspi.dll in the product folder)"
cat "$product/vexaspi.record" 2>/dev/null || echo "(none)"
show "config\\vexaadv.ini (download timing and source)"
text config/vexaadv.ini
show "agent state (config\\agent.ini, data store; item 47=01: no agent had created the status event)"
wine ./agentcfg.exe show </dev/null 2>/dev/null | tr -d '\r' | grep -v '^$' || true
show "EventLog\\vexabldn.log"
wine ./vexalogcat.exe 'EventLog\vexabldn.log' </dev/null
show "vexareport.exe: the report of this run"
wine ./vexareport.exe </dev/null

if $failure; then
  # Two loopback ports with nothing listening: both servers refuse.
  closed=$(/usr/bin/python3 -c 'import socket
ports = []
for _ in range(2):
    s = socket.socket(); s.bind(("127.0.0.1", 0)); ports.append(s.getsockname()[1]); s.close()
print(*ports)')
  set -- $closed
  # The first run told the agent its build was downloaded; the agent clears
  # that before it asks for another build.
  wine ./agentcfg.exe unset agent AGENT_FLAGS avbuilddownloaded </dev/null >/dev/null 2>&1 || true
  echo
  echo "=== a failing request: vexabldn.exe http://127.0.0.1:$1/build http://127.0.0.1:$2/build"
  status=0
  wine ./vexabldn.exe "http://127.0.0.1:$1/build" "http://127.0.0.1:$2/build" </dev/null 2>/dev/null || status=$?
  echo "exit code: $status (1 success, 0 failure)"
  show "vexareport.exe: the report of the failed run"
  wine ./vexareport.exe </dev/null
fi
