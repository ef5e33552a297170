// Reading the installation result, the "ecd" member of the JSON object that
// the setup file leaves in its result file.
#pragma once

#include <windows.h>

#include "product/installer/installation_result_file.h"

// Largest result file read, in bytes; the installer writes a few dozen.
constexpr DWORD kResultFileMaxSize = 1024 * 1024;

// Opens path, makes sure this run's installer wrote it (against the state
// noted before the start), reads it whole and takes "ecd", an unsigned
// integer, into *result. False with *error 555 when the file is missing, was
// not written by this installer, cannot be read, is empty, is not JSON, is
// not an object with members, has no "ecd", or its "ecd" is no unsigned
// integer.
bool ReadInstallationResult(const wchar_t* path, const ResultFileState& before, DWORD* result,
                            DWORD* error);
