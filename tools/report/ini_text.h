// A small read-only INI reader for the result files: the text is decoded
// (UTF-16LE with its mark, UTF-8 with its mark, otherwise the ANSI code page,
// as the profile functions write it) and looked up the way
// GetPrivateProfileString does: names without regard to case, the first
// section and key of a name, surrounding blanks and one pair of quotes
// removed from the value.
#pragma once

#include <string>

std::wstring DecodeIniBytes(const std::string& bytes);

// The value of key in section of text; false when either is absent.
bool FindIniValue(const std::wstring& text, const std::wstring& section, const std::wstring& key,
                  std::wstring* value);
