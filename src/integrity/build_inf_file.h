// buildinf.ini in the config folder: whether a complete protection-product
// build lies in the program folder's build\ folder, and the CRC-32 values
// (decimal) its files must have. Written by the suite, only read here.
#pragma once

#include <windows.h>

extern const wchar_t kBuildInfFileName[];     // "buildinf.ini"
extern const wchar_t kBuildInfSection[];      // "vexabldn_info"
extern const wchar_t kBuildInfDownloadKey[];  // "download": "0" means a build is present
extern const wchar_t kBuildInfCleanKey[];     // "clean.exe": CRC-32 of clean.exe
extern const wchar_t kBuildInfBuildKey[];     // "build.exe": CRC-32 of the build file
extern const wchar_t kBuildInfDefault[];      // "1", the default of every key
