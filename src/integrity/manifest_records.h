// The in-memory records the manifest readers fill: one build file of the
// build manifest, and one package of a service-pack or client-agent manifest.
#pragma once

#include <windows.h>

#include "integrity/md5_text.h"

// Longest file name a record holds (the terminator comes on top).
constexpr size_t kManifestFileNameMax = MAX_PATH - 1;

struct BuildFileInfo {
  wchar_t fileName[MAX_PATH];        // relative to the download URL and the build folder
  DWORD fileLength;                  // exact size in bytes
  char md5Text[kMd5TextLength + 1];  // expected MD5 text, compared without regard to case
};

struct PackageFileInfo {
  wchar_t fileName[MAX_PATH];
  DWORD fileLength;
  DWORD crc32;  // filled only from service-pack manifests
  char md5Text[kMd5TextLength + 1];
};
