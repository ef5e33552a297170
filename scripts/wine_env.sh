# Sourced by the test and demo scripts: a 32-bit-capable Wine prefix of the
# build's own, with a persistent server kept warm for the run.
# Usage: . scripts/wine_env.sh BUILD_DIR ; start_wine ; ... ; stop_wine
# The prefix is BUILD_DIR/wineprefix; VEXA_WINEPREFIX names another one. A
# WINEPREFIX of the caller's is never used: the tests change services, HKLM
# and C:\ of the prefix they run in.
vexa_build_dir=$(cd "$1" && pwd)
export WINEPREFIX="${VEXA_WINEPREFIX:-$vexa_build_dir/wineprefix}"
export WINEDEBUG=-all
# No Mono or Gecko installers: they are not needed and there is no network.
# No crash debugger: a program that crashes ends at once with its exception
# code (0xC0000005 shows as exit status 5) instead of leaving winedbg waiting
# with the caller's output handles.
export WINEDLLOVERRIDES="mscoree,mshtml=;winedbg.exe=d"

start_wine() {
  if [ ! -f "$WINEPREFIX/system.reg" ]; then
    wineboot -i </dev/null >/dev/null 2>&1 || true
    wineserver -w </dev/null >/dev/null 2>&1 || true
  fi
  use_null_display
  # The server the registry query above started is not persistent: it ends a
  # few seconds after its last program, and while it runs `wineserver -p`
  # refuses to start (status 2), so the run would go on with a server that
  # comes and goes (each new one boots the prefix again, carrying out the
  # pending file-rename list as a restart would). End it first (its changes
  # are saved).
  wineserver -k </dev/null >/dev/null 2>&1 || true
  # Detached, with no pipe of ours inherited, so nothing keeps the runner waiting.
  wineserver -p </dev/null >/dev/null 2>&1 || true
  wine wineboot </dev/null >/dev/null 2>&1 || true
}

# Windows (the product's on-line window stand-in) are created through Wine's
# null display driver: without it a window needs an X server. The setting
# only takes effect for a server started after it was written, so it is
# written (when missing) before the persistent server starts.
use_null_display() {
  local key='HKCU\Software\Wine\Drivers'
  if ! wine 'C:\windows\system32\reg.exe' query "$key" /v Graphics </dev/null 2>/dev/null | grep -q null; then
    wine 'C:\windows\system32\reg.exe' add "$key" /v Graphics /d null /f </dev/null >/dev/null 2>&1 || true
    # Ends the server that saw the old setting (its changes are saved).
    wineserver -k </dev/null >/dev/null 2>&1 || true
  fi
}

stop_wine() {
  wineserver -k </dev/null >/dev/null 2>&1 || true
}
