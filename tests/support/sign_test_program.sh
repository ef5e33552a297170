#!/usr/bin/env bash
# Signs a copy of a program with Authenticode, using a self-signed
# code-signing certificate made on the spot (openssl, osslsigncode).
# Usage: sign_test_program.sh PROGRAM SIGNED_COPY
set -euo pipefail
program="$1"
signed="$2"
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
openssl req -x509 -newkey rsa:2048 -nodes -sha256 -days 3650 \
  -subj "/CN=Vexa Test Code Signing" \
  -addext "keyUsage=critical,digitalSignature" -addext "extendedKeyUsage=codeSigning" \
  -keyout "$work/key.pem" -out "$work/cert.pem" >/dev/null 2>&1
osslsigncode sign -certs "$work/cert.pem" -key "$work/key.pem" -h sha256 \
  -n "Vexa test program" -in "$program" -out "$work/signed.exe" >/dev/null
mkdir -p "$(dirname "$signed")"
mv "$work/signed.exe" "$signed"
