// The record files the stand-ins keep beside themselves: bytes appended in
// one write, retried while another copy of the program holds the file.
#pragma once

#include <string>

// Appends bytes to the file at path, created when missing. Several copies may
// record at once: a file in use is tried again for up to two seconds.
void AppendToRecordFile(const std::wstring& path, const std::string& bytes);
