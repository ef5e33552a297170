#!/usr/bin/env bash
# Installs everything the build and the tests need on a Debian 12 machine.
# Quick when everything is already there. Installing needs root: run as root
# (e.g. `sudo bash scripts/setup.sh`); without root it only checks and says
# what is missing.
set -euo pipefail

here=$(cd "$(dirname "$0")/.." && pwd)
third="$here/third_party"
apt_etc=/etc/apt
own_list="$apt_etc/sources.list.d/vexabldn-deb-src.sources"

trap 'echo "setup.sh: failed at line $LINENO: $BASH_COMMAND" >&2' ERR
have() {
  local status
  status=$(dpkg-query -W -f='${Status}' "$1" 2>/dev/null || true)
  [ "$status" = "install ok installed" ]
}

jsoncpp_ready() { ls -d "$third"/jsoncpp-*/src/lib_json >/dev/null 2>&1; }
tomcrypt_ready() { ls "$third"/libtomcrypt-*/src/ciphers/blowfish.c >/dev/null 2>&1; }

# Source lists for `apt-get source`: one deb-src entry for every deb entry the
# machine is configured with, from the one-line lists (sources.list and
# sources.list.d/*.list) and from the deb822 files (sources.list.d/*.sources).
# Entries that are disabled or already carry deb-src are left out. Printed as
# deb822 stanzas.
derive_source_lists() {
  local f
  for f in "$apt_etc/sources.list" "$apt_etc"/sources.list.d/*.list; do
    [ -f "$f" ] || continue
    # deb [options] URI suite [components...]
    awk '
      /^[[:space:]]*deb[[:space:]]/ {
        sub(/^[[:space:]]*deb[[:space:]]+/, "")
        options = ""
        if ($0 ~ /^\[/) { options = substr($0, 2, index($0, "]") - 2); $0 = substr($0, index($0, "]") + 1) }
        n = split($0, word, /[[:space:]]+/)
        first = (word[1] == "") ? 2 : 1
        if (n < first + 1) next
        printf "Types: deb-src\nURIs: %s\nSuites: %s\n", word[first], word[first + 1]
        components = ""
        for (i = first + 2; i <= n; i++) if (word[i] != "") components = components " " word[i]
        if (components != "") printf "Components:%s\n", components
        m = split(options, option, /[[:space:]]+/)
        for (i = 1; i <= m; i++) {
          if (option[i] ~ /^signed-by=/) { sub(/^signed-by=/, "", option[i]); printf "Signed-By: %s\n", option[i] }
          if (option[i] ~ /^trusted=/) { sub(/^trusted=/, "", option[i]); printf "Trusted: %s\n", option[i] }
        }
        printf "\n"
      }' "$f"
  done
  for f in "$apt_etc"/sources.list.d/*.sources; do
    [ -f "$f" ] || continue
    [ "$f" = "$own_list" ] && continue
    awk 'BEGIN { RS = ""; ORS = "\n\n" }
      {
        types = ""; enabled = "yes"
        n = split($0, line, "\n")
        for (i = 1; i <= n; i++) {
          if (tolower(line[i]) ~ /^types:/) types = " " tolower(substr(line[i], 7)) " "
          if (tolower(line[i]) ~ /^enabled:[[:space:]]*no/) enabled = "no"
        }
        gsub(/[[:space:]]+/, " ", types)
        if (enabled == "no" || types !~ / deb / || types ~ / deb-src /) next
        out = ""
        for (i = 1; i <= n; i++) {
          if (tolower(line[i]) ~ /^types:/) line[i] = "Types: deb-src"
          out = out line[i] (i < n ? "\n" : "")
        }
        print out
      }' "$f"
  done
}

# What this run would change on the machine.
need_arch=false
case " $(dpkg --print-foreign-architectures | tr '\n' ' ') " in
  *" i386 "*) ;;
  *) need_arch=true ;;
esac
need_pkgs=()
for p in cmake make g++-mingw-w64-i686-posix mingw-w64-i686-dev googletest \
         wine wine64 wine32:i386 python3-pytest python3-pytest-rerunfailures python3-jsonschema openssl osslsigncode dpkg-dev \
         apache2 apache2-utils squid clang-format; do
  have "$p" || need_pkgs+=("$p")
done
# The web server and the proxy the scenario tests start on loopback, each with
# a configuration of its own; their system services are never used.
server_pkgs=()
for p in apache2 squid; do
  case " ${need_pkgs[*]} " in *" $p "*) server_pkgs+=("$p") ;; esac
done
need_sources=()
jsoncpp_ready || need_sources+=(libjsoncpp)
tomcrypt_ready || need_sources+=(libtomcrypt)

if ! $need_arch && [ ${#need_pkgs[@]} -eq 0 ] && [ ${#need_sources[@]} -eq 0 ]; then
  exit 0
fi

if [ "$(id -u)" -ne 0 ]; then
  {
    echo "setup.sh: this machine lacks what the build and the tests need, and installing it needs root:"
    $need_arch && echo "  - the i386 architecture for dpkg (wine32)"
    [ ${#need_pkgs[@]} -gt 0 ] && echo "  - packages: ${need_pkgs[*]}"
    [ ${#need_sources[@]} -gt 0 ] && echo "  - Debian source packages unpacked into third_party/: ${need_sources[*]}"
    echo "Run it as root: sudo bash scripts/setup.sh"
  } >&2
  exit 1
fi

export DEBIAN_FRONTEND=noninteractive
$need_arch && dpkg --add-architecture i386

if [ ${#need_sources[@]} -gt 0 ]; then
  derived=$(derive_source_lists)
  if [ -z "$derived" ]; then
    echo "setup.sh: no apt source (deb) is configured to derive the source lists from" >&2
    exit 1
  fi
  printf '%s\n' "$derived" >"$own_list"
  # The one-line list an earlier version of this script wrote.
  rm -f "$apt_etc/sources.list.d/vexabldn-deb-src.list"
fi

# Debian starts (and enables) the system services of apache2 and squid when it
# installs them, on ports 80 and 3128 of every address. While they are
# installed, a policy-rc.d of our own (when the machine has none) keeps every
# service from starting; afterwards the two are disabled, so that they do not
# start with the machine either.
own_policy=false
policy=/usr/sbin/policy-rc.d
keep_services_down() {
  if [ ${#server_pkgs[@]} -gt 0 ] && [ ! -e "$policy" ]; then
    printf '#!/bin/sh\n# Written by vexabldn scripts/setup.sh while it installs packages.\nexit 101\n' >"$policy"
    chmod 755 "$policy"
    own_policy=true
  fi
}
let_services_start() {
  if $own_policy; then
    rm -f "$policy"
    own_policy=false
  fi
}
trap let_services_start EXIT
disable_server_services() {
  local service
  for service in "${server_pkgs[@]}"; do
    if [ -d /run/systemd/system ]; then
      systemctl disable --now "$service" >/dev/null 2>&1 || true
    else
      invoke-rc.d "$service" stop >/dev/null 2>&1 || true
      update-rc.d "$service" disable >/dev/null 2>&1 || true
    fi
  done
}

apt-get update -qq
if [ ${#need_pkgs[@]} -gt 0 ]; then
  keep_services_down
  apt-get install -y -qq --no-install-recommends "${need_pkgs[@]}" >/dev/null
  let_services_start
  disable_server_services
fi

# Fetches a Debian source package into third_party/ and unpacks it; on
# failure the whole output of apt-get and dpkg-source is shown.
fetch_source() {
  local package=$1 log
  log=$(mktemp)
  mkdir -p "$third"
  if ! (cd "$third" && apt-get source -qq --download-only "$package" &&
          dpkg-source -x --skip-patches "$package"_*.dsc) >"$log" 2>&1; then
    cat "$log" >&2
    rm -f "$log"
    echo "setup.sh: could not fetch and unpack the $package source package (output above)" >&2
    exit 1
  fi
  rm -f "$log"
}

# JsonCpp from Debian's source package; cmake/jsoncpp.cmake builds it.
if ! jsoncpp_ready; then
  fetch_source libjsoncpp
  # dpkg-source names the folder libjsoncpp-<version>; keep a stable name.
  for d in "$third"/libjsoncpp-*/; do
    [ -d "$d" ] && mv "$d" "$third/jsoncpp-$(basename "$d" | sed 's/^libjsoncpp-//')"
  done
  jsoncpp_ready || { echo "setup.sh: the JsonCpp source has no src/lib_json" >&2; exit 1; }
fi

# libtomcrypt (the Blowfish cipher of the tenant configuration) the same way;
# cmake/libtomcrypt.cmake builds the few files the program needs.
if ! tomcrypt_ready; then
  fetch_source libtomcrypt
  tomcrypt_ready || { echo "setup.sh: the libtomcrypt source has no Blowfish cipher" >&2; exit 1; }
fi
