// The note kept beside a partial download: the validator (entity tag or
// last-modified date) the server sent with the bytes kept, so that the rest
// is asked for only while the file on the server is the same.
#pragma once

#include <windows.h>

#include "work_files.h"

constexpr size_t kMaxValidator = 256;  // characters, terminator included

// Bytes kept and their validator; false when there is nothing to resume.
bool ReadResumeRecord(const WorkFiles& files, ULONGLONG* keptBytes, wchar_t* validator);
bool WriteResumeRecord(const WorkFiles& files, const wchar_t* validator);
