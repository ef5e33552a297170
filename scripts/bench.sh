#!/usr/bin/env bash
# The speed benchmark: makes a file of random bytes (default 1 GiB), serves it
# from a local HTTP server (python3 -m http.server on loopback) and prints one
# table of medians and ratios, all measured side by side in this one run:
#   - CheckFileConsistency (length, CRC-32, MD5) and VerifyBuildConsistency
#     (length, MD5) against md5sum on the same file, warm cache; both again
#     with the manifest's SHA-256 (one read for every sum) against sha256sum
#     and md5sum;
#   - a download through wirenet.dll against the plainest Win32 download under
#     the same Wine (tools/bench/plain_download.cpp) and against curl;
#   - the signature gate before a start (the file held, WinVerifyTrust, the
#     signer) on the signed setup of that size, against sha256sum of it;
#   - the whole typical request, vexabldn.exe URL1 URL2 (download, verification,
#     the signature gate, the setup double that ends at once, the reports, the
#     client agent's status event held by vexaprobe), against curl + md5sum
#     and against curl + md5sum + sha256sum;
#   - the peak memory of each (GNU time), and of a trivial Wine process.
# It passes or fails nothing; docs/performance.md holds a measured table.
#   bash scripts/bench.sh [--size MIB] [--runs N]
set -euo pipefail
trap 'echo "$(basename "$0"): failed at line $LINENO: $BASH_COMMAND" >&2' ERR
here=$(cd "$(dirname "$0")/.." && pwd)
build="${VEXA_BUILD_DIR:-$here/build}"
size_mib=1024
runs=5
while [ $# -gt 0 ]; do
  case "$1" in
    --size) size_mib="$2"; shift 2 ;;
    --runs) runs="$2"; shift 2 ;;
    *) echo "usage: bench.sh [--size MIB] [--runs N]" >&2; exit 2 ;;
  esac
done

bash "$here/scripts/setup.sh"
for tool in hyperfine:hyperfine time:/usr/bin/time curl:curl; do
  command -v "${tool#*:}" >/dev/null 2>&1 && continue
  DEBIAN_FRONTEND=noninteractive apt-get install -y -qq --no-install-recommends "${tool%%:*}" >/dev/null
done
bash "$here/scripts/build.sh"
. "$here/scripts/wine_env.sh" "$build"

work=$(mktemp -d "${TMPDIR:-/tmp}/vexabldn-bench.XXXXXX")
server_pid=""
reg32() { wine 'C:\windows\syswow64\reg.exe' "$@" </dev/null >/dev/null 2>&1; }
bench_keys='HKLM\SOFTWARE\VexaBench'
scanner_key='HKLM\SOFTWARE\Microsoft\Windows\CurrentVersion\App Paths\Scanner.exe'
cleanup() {
  [ -n "$server_pid" ] && kill "$server_pid" 2>/dev/null || true
  reg32 delete "$bench_keys" /f || true
  reg32 delete "$scanner_key" /f || true
  stop_wine
  rm -rf "$work"
}
trap cleanup EXIT
start_wine
win() { echo "Z:$(echo "$1" | tr / '\\')"; }

echo "Making $size_mib MiB of random bytes in $work ..." >&2
served="$work/server"
mkdir -p "$served/build" "$work/out"
head -c $((size_mib * 1024 * 1024)) /dev/urandom >"$served/data.bin"
bytes=$((size_mib * 1024 * 1024))
head -c $((10 * 1024 * 1024)) "$served/data.bin" >"$served/small.bin"
read -r md5 crc sha256 < <(/usr/bin/python3 - "$served/data.bin" <<'PY'
import hashlib, sys, zlib
md5, sha256, crc = hashlib.md5(), hashlib.sha256(), 0
with open(sys.argv[1], "rb") as f:
    for block in iter(lambda: f.read(1 << 22), b""):
        md5.update(block)
        sha256.update(block)
        crc = zlib.crc32(block, crc)
print(md5.hexdigest(), crc, sha256.hexdigest())
PY
)

# The build of the whole request: the setup double as linked, padded to the
# size with the same random bytes (the loader ignores what follows the
# image), then signed by the build's trusted test signer, as every setup
# file the program starts must be (signed after padding, so that the
# signature covers the padding; it adds a few KiB).
unsigned="$build/tests/signing/unsigned_double.exe"
cp "$unsigned" "$served/build/vexasetup.exe"
head -c $((bytes - $(stat -c %s "$unsigned"))) "$served/data.bin" >>"$served/build/vexasetup.exe"
/usr/bin/python3 "$here/tests/support/code_signing.py" sign "$build/tests/signing" trusted \
  "$served/build/vexasetup.exe"
/usr/bin/python3 - "$served/build" <<'PY'
import hashlib, os, sys
folder = sys.argv[1]
md5, length = hashlib.md5(), 0
with open(os.path.join(folder, "vexasetup.exe"), "rb") as f:
    for block in iter(lambda: f.read(1 << 22), b""):
        md5.update(block)
        length += len(block)
text = "".join(f"[{s}]\r\nfilename=vexasetup.exe\r\nfilelength={length}\r\n"
               f"checksum={md5.hexdigest()}\r\n" for s in ("CVAV32", "CVAV64"))
open(os.path.join(folder, "vexadef.ini"), "w", newline="").write(text)
PY

port=$(/usr/bin/python3 -c 'import socket; s=socket.socket(); s.bind(("127.0.0.1", 0)); print(s.getsockname()[1])')
/usr/bin/python3 -m http.server "$port" --bind 127.0.0.1 --directory "$served" >"$work/server.log" 2>&1 &
server_pid=$!
for _ in $(seq 50); do
  /usr/bin/python3 -c "import socket; socket.create_connection(('127.0.0.1', $port), 1)" 2>/dev/null && break
  sleep 0.1
done
url="http://127.0.0.1:$port"

# A pristine program folder as the client agent leaves it (the demo's
# layout, logging off); each run of the whole request starts from a copy.
pristine="$work/pristine"
program="$work/program"
product="$work/product"
mkdir -p "$pristine/config" "$pristine/EventLog" "$pristine/build" "$product"
cp -r "$build/bin/." "$pristine/"
cp "$pristine/testdouble.exe" "$pristine/vexasrvc.exe"
wprogram="$(win "$program")\\"
printf '[SUITE]\r\nversion=7.6.0.12\r\n[PRODUCT]\r\nversion=12.5\r\n[REGISTRY_MAP]\r\nSOFTWARE\\Microsoft\\Windows\\CurrentVersion\\App Paths\\VEXASRVC.EXE=SOFTWARE\\VexaBench\\Agent\r\n' \
  >"$pristine/config/prodver.ini"
(cd "$pristine" && wine ./vexafixture.exe scanchk "$(win "$pristine")\\scanchk.dat" --company VexaBench --product Shield </dev/null >/dev/null)
printf '1' >"$pristine/build/vexasetup.exe.ecd"
printf '%s' "$wprogram" >"$pristine/build/vexasetup.exe.resultdir"
cp "$pristine/vexaspi.dll" "$product/"
printf '[SELFPROTECT]\r\nwatchkey=SOFTWARE\\VexaBench\\Shield\r\n' >"$product/vexaspi.ini"
reg32 add 'HKLM\SOFTWARE\VexaBench\Agent' /v Path /d "$wprogram" /f
reg32 add "$scanner_key" /v Path /d "$(win "$product")\\" /f
# The client agent waits on its status event while the request runs; without
# it the program pauses before its one retry and stores a pending item.
cat >"$work/fresh_program.sh" <<EOF
rm -rf '$program' '$work/out/ref.bin' && cp -r '$pristine' '$program'
wine 'C:\\windows\\syswow64\\reg.exe' delete 'HKLM\\SOFTWARE\\VexaBench\\Shield' /f </dev/null >/dev/null 2>&1 || true
probe='$build/tests/vexaprobe.exe'
event='Global\\CVAV_Installation_Status'
if ! wine "\$probe" exists "\$event" </dev/null >/dev/null 2>&1; then
  (wine "\$probe" hold "\$event" 600 '$(win "$work/out")\\event.txt' </dev/null >/dev/null 2>&1 &)
  for _ in \$(seq 100); do wine "\$probe" exists "\$event" </dev/null >/dev/null 2>&1 && break; sleep 0.05; done
fi
EOF

file_w=$(win "$served/data.bin")
out_w=$(win "$work/out")
check_pkg="wine '$build/bench/vexacheck.exe' package '$file_w' $bytes $crc $md5"
check_build="wine '$build/bench/vexacheck.exe' build '$file_w' $bytes $md5"
check_pkg_sha="$check_pkg $sha256"
check_build_sha="$check_build $sha256"
md5sum_cmd="md5sum '$served/data.bin' >/dev/null"
sha256sum_cmd="sha256sum '$served/data.bin' >/dev/null"
wirenet_get() {  # exits 0 on status 101
  echo "wine '$build/tests/wirenetdrv.exe' --dll '$(win "$build/bin")' get $url/$1 '$out_w\\wirenet.bin' - >/dev/null; test \$? = 101"
}
wirenet_cmd=$(wirenet_get data.bin)
plain_cmd="wine '$build/bench/plaindl.exe' 127.0.0.1 $port /data.bin '$out_w\\plain.bin'"
curl_cmd="curl -sf -o '$work/out/curl.bin' $url/data.bin"
request_cmd="cd '$program' && wine ./vexabldn.exe $url/build $url/build/ </dev/null >/dev/null 2>&1; test \$? = 1"
reference_cmd="curl -sf -o '$work/out/ref.bin' $url/build/vexasetup.exe && md5sum '$work/out/ref.bin' >/dev/null"
reference_sha_cmd="$reference_cmd && sha256sum '$work/out/ref.bin' >/dev/null"
gate_cmd="wine '$build/bench/vexacheck.exe' gate '$(win "$served/build/vexasetup.exe")'"
setup_sha256sum_cmd="sha256sum '$served/build/vexasetup.exe' >/dev/null"
trivial_cmd="wine '$build/tests/wirenetdrv.exe' >/dev/null 2>&1; test \$? = 2"

# Every command once, checked, before anything is timed.
echo "Checking every command once ..." >&2
for c in "$check_pkg" "$check_build" "$check_pkg_sha" "$check_build_sha" "$wirenet_cmd" \
    "$plain_cmd" "$curl_cmd" "$gate_cmd"; do
  bash -c "$c" || { echo "failed: $c" >&2; exit 1; }
done
for f in wirenet.bin plain.bin curl.bin; do
  cmp -s "$served/data.bin" "$work/out/$f" || { echo "$f differs from the served file" >&2; exit 1; }
done
bash "$work/fresh_program.sh"
bash -c "$request_cmd" || { echo "the whole request failed: see $program" >&2; exit 1; }
cmp -s "$served/build/vexasetup.exe" "$program/build/vexasetup.exe" ||
  { echo "the whole request left no complete build" >&2; exit 1; }

echo "Timing ($runs runs each, medians) ..." >&2
hyperfine --style basic --runs "$runs" --warmup 1 --export-json "$work/t1.json" \
  -n md5sum "$md5sum_cmd" -n check "$check_pkg" -n verify "$check_build" \
  -n sha256sum "$sha256sum_cmd" -n check_sha256 "$check_pkg_sha" -n verify_sha256 "$check_build_sha" \
  -n wirenet "$wirenet_cmd" -n plain "$plain_cmd" -n curl "$curl_cmd" \
  -n gate "$gate_cmd" -n setup_sha256sum "$setup_sha256sum_cmd" >&2
hyperfine --style basic --runs "$runs" --prepare "bash '$work/fresh_program.sh'" \
  --export-json "$work/t2.json" -n request "$request_cmd" -n reference "$reference_cmd" \
  -n reference_sha "$reference_sha_cmd" >&2

peak() {  # peak resident set in KiB of one run of a command
  local rss
  bash "$work/fresh_program.sh"
  /usr/bin/time -f '%M' -o "$work/rss" bash -c "exec bash -c \"\$1\"" _ "$1" || true
  rss=$(tail -1 "$work/rss")
  echo "$rss"
}
echo "Peak memory ..." >&2
{
  echo "trivial $(peak "$trivial_cmd")"
  echo "md5sum $(peak "$md5sum_cmd")"
  echo "check $(peak "$check_pkg")"
  echo "verify $(peak "$check_build")"
  echo "sha256sum $(peak "$sha256sum_cmd")"
  echo "check_sha256 $(peak "$check_pkg_sha")"
  echo "verify_sha256 $(peak "$check_build_sha")"
  echo "wirenet $(peak "$wirenet_cmd")"
  echo "wirenet_small $(peak "$(wirenet_get small.bin)")"
  echo "plain $(peak "$plain_cmd")"
  echo "curl $(peak "$curl_cmd")"
  echo "gate $(peak "$gate_cmd")"
  echo "setup_sha256sum $(peak "$setup_sha256sum_cmd")"
  echo "request $(peak "$request_cmd")"
  echo "reference $(peak "$reference_cmd")"
  echo "reference_sha $(peak "$reference_sha_cmd")"
} >"$work/peaks"

/usr/bin/python3 - "$work/t1.json" "$work/t2.json" "$work/peaks" "$size_mib" <<'PY'
import json, sys
times = {}
for path in sys.argv[1:3]:
    for r in json.load(open(path))["results"]:
        times[r["command"]] = r["median"]
peak = {k: int(v) / 1024 for k, v in (line.split() for line in open(sys.argv[3]))}
size = sys.argv[4]
mib = lambda name: f"{peak[name]:.1f}"
rows = [
    ("CheckFileConsistency (length, CRC-32, MD5)", "check", "md5sum", times["check"] / times["md5sum"], "time ratio", "<= 1.3"),
    ("VerifyBuildConsistency (length, MD5)", "verify", "md5sum", times["verify"] / times["md5sum"], "time ratio", "<= 1.15"),
    ("CheckFileConsistency with SHA-256 (length, CRC-32, MD5, SHA-256)", "check_sha256", "sha256sum", times["check_sha256"] / times["sha256sum"], "time ratio", "<= 1.0"),
    ("CheckFileConsistency with SHA-256 (length, CRC-32, MD5, SHA-256)", "check_sha256", "md5sum", times["check_sha256"] / times["md5sum"], "time ratio", "(record)"),
    ("VerifyBuildConsistency with SHA-256 (length, MD5, SHA-256)", "verify_sha256", "sha256sum", times["verify_sha256"] / times["sha256sum"], "time ratio", "<= 1.0"),
    ("VerifyBuildConsistency with SHA-256 (length, MD5, SHA-256)", "verify_sha256", "md5sum", times["verify_sha256"] / times["md5sum"], "time ratio", "(record)"),
    ("wirenet.dll download", "wirenet", "plain", times["plain"] / times["wirenet"], "throughput ratio", ">= 0.9"),
    ("wirenet.dll download", "wirenet", "curl", times["curl"] / times["wirenet"], "throughput ratio", "(record)"),
    ("signature gate (held file, WinVerifyTrust, signer)", "gate", "setup_sha256sum", times["gate"] / times["setup_sha256sum"], "time ratio", "<= 1.0"),
    ("vexabldn.exe URL1 URL2, whole request", "request", "reference", times["request"] / times["reference"], "time ratio", "(record)"),
    ("vexabldn.exe URL1 URL2, whole request", "request", "reference_sha", times["request"] / times["reference_sha"], "time ratio", "<= 1.0"),
]
print(f"\nFile of {size} MiB, medians of hyperfine runs, peak resident memory from GNU time.\n")
print("| what | median | reference | median | ratio | goal | peak MiB (ref.) |")
print("|---|---|---|---|---|---|---|")
names = {"plain": "plain Win32 socket download", "reference": "curl + md5sum",
         "reference_sha": "curl + md5sum + sha256sum", "setup_sha256sum": "sha256sum of the setup",
         "md5sum": "md5sum",
         "sha256sum": "sha256sum", "curl": "curl"}
for what, mine, ref, ratio, kind, goal in rows:
    print(f"| {what} | {times[mine]:.2f} s | {names[ref]} | {times[ref]:.2f} s | {ratio:.2f} ({kind}) | {goal} | {mib(mine)} ({mib(ref)}) |")
limit = peak["trivial"] + 8
print(f"| peak memory of the wirenet.dll download | {mib('wirenet')} MiB; 10 MiB file: {mib('wirenet_small')} MiB |"
      f" trivial Wine process | {mib('trivial')} MiB | +{peak['wirenet'] - peak['trivial']:.1f} MiB |"
      f" <= trivial + 8 MiB ({limit:.1f}), flat | |")
PY
