#!/usr/bin/env bash
# Installs everything the build and the tests need on a Debian 12 machine.
# Quick when everything is already there.
set -euo pipefail

here=$(cd "$(dirname "$0")/.." && pwd)
third="$here/third_party"

need_pkgs=()
trap 'echo "setup.sh: failed at line $LINENO: $BASH_COMMAND" >&2' ERR
have() {
  local status
  status=$(dpkg-query -W -f='${Status}' "$1" 2>/dev/null || true)
  [ "$status" = "install ok installed" ]
}

case " $(dpkg --print-foreign-architectures | tr '\n' ' ') " in
  *" i386 "*) ;;
  *) dpkg --add-architecture i386 ;;
esac

for p in cmake make g++-mingw-w64-i686-posix mingw-w64-i686-dev googletest \
         wine wine64 wine32:i386 python3-pytest python3-pytest-rerunfailures openssl osslsigncode dpkg-dev; do
  have "$p" || need_pkgs+=("$p")
done

# JsonCpp comes from Debian's source package; source lists are derived from
# the machine's own apt sources.
add_source_lists() {
  local out=/etc/apt/sources.list.d/vexabldn-deb-src.sources
  [ -f "$out" ] && return 0
  local tmp
  tmp=$(mktemp)
  for f in /etc/apt/sources.list.d/*.sources; do
    [ -f "$f" ] || continue
    # Only stanzas that point at Debian's archive.
    awk 'BEGIN{RS=""; ORS="\n\n"} /Types:[^\n]*deb/ && /debian/ && !/deb-src/ {
           sub(/Types:[^\n]*/, "Types: deb-src"); print }' "$f" >>"$tmp"
  done
  if [ -f /etc/apt/sources.list ]; then
    grep -E '^deb[[:space:]]' /etc/apt/sources.list | grep debian | sed 's/^deb /deb-src /' >/etc/apt/sources.list.d/vexabldn-deb-src.list || true
  fi
  if [ -s "$tmp" ]; then cp "$tmp" "$out"; else touch "$out"; fi
  rm -f "$tmp"
}

jsoncpp_ready() { ls -d "$third"/jsoncpp-*/src/lib_json >/dev/null 2>&1; }
tomcrypt_ready() { ls "$third"/libtomcrypt-*/src/ciphers/blowfish.c >/dev/null 2>&1; }

if [ ${#need_pkgs[@]} -gt 0 ] || ! jsoncpp_ready || ! tomcrypt_ready; then
  add_source_lists
  export DEBIAN_FRONTEND=noninteractive
  apt-get update -qq
  if [ ${#need_pkgs[@]} -gt 0 ]; then
    apt-get install -y -qq --no-install-recommends "${need_pkgs[@]}" >/dev/null
  fi
fi

if ! jsoncpp_ready; then
  mkdir -p "$third"
  (cd "$third" && apt-get source -qq --download-only libjsoncpp >/dev/null 2>&1 &&
     dpkg-source -x --skip-patches libjsoncpp_*.dsc >/dev/null 2>&1 || true)
  # dpkg-source names the folder libjsoncpp-<version>; keep a stable name.
  for d in "$third"/libjsoncpp-*/; do
    [ -d "$d" ] && mv "$d" "$third/jsoncpp-$(basename "$d" | sed 's/^libjsoncpp-//')"
  done
  jsoncpp_ready || { echo "setup: could not unpack the JsonCpp source" >&2; exit 1; }
fi

# libtomcrypt (the Blowfish cipher of the tenant configuration) from Debian's
# source package, unpacked the same way; cmake/libtomcrypt.cmake builds the
# few files the program needs.
if ! tomcrypt_ready; then
  mkdir -p "$third"
  (cd "$third" && apt-get source -qq --download-only libtomcrypt >/dev/null 2>&1 &&
     dpkg-source -x --skip-patches libtomcrypt_*.dsc >/dev/null 2>&1 || true)
  tomcrypt_ready || { echo "setup: could not unpack the libtomcrypt source" >&2; exit 1; }
fi
