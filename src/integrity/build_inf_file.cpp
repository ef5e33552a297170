/*
 * Defines the buildinf.ini file name, its section and key names, and the default value that every
 * key read shares.
 */
#include "integrity/build_inf_file.h"

const wchar_t kBuildInfFileName[] = L"buildinf.ini";
const wchar_t kBuildInfSection[] = L"vexabldn_info";
const wchar_t kBuildInfDownloadKey[] = L"download";
const wchar_t kBuildInfCleanKey[] = L"clean.exe";
const wchar_t kBuildInfBuildKey[] = L"build.exe";
const wchar_t kBuildInfDefault[] = L"1";
