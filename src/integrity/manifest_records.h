// The in-memory records the manifest readers fill: one build file of the
// build manifest, and one package of a service-pack or client-agent manifest.
#pragma once

#include <windows.h>

#include "integrity/md5_text.h"
#include "platform/sha256.h"

// Longest file name a record holds (the terminator comes on top).
constexpr size_t kManifestFileNameMax = MAX_PATH - 1;

// What a record says of the file's SHA-256; a zeroed record says nothing.
enum class Sha256Expectation : DWORD {
  kNone = 0,      // no value, or an empty one: the file checks compute none
  kDigest = 1,    // the file's SHA-256 must be digest
  kUnusable = 2,  // a value that is not 64 hexadecimal digits: every file fails its check
};

struct ManifestSha256 {
  Sha256Expectation expectation;
  BYTE digest[kSha256DigestSize];  // when expectation is kDigest
};

struct BuildFileInfo {
  wchar_t fileName[MAX_PATH];        // relative to the download URL and the build folder
  DWORD fileLength;                  // exact size in bytes
  char md5Text[kMd5TextLength + 1];  // expected MD5 text, compared without regard to case
  ManifestSha256 sha256;             // from the optional "sha256" value
};

struct PackageFileInfo {
  wchar_t fileName[MAX_PATH];
  DWORD fileLength;
  DWORD crc32;  // filled only from service-pack manifests
  char md5Text[kMd5TextLength + 1];
  ManifestSha256 sha256;  // from the optional "sha256" value
};
