// Bytes as upper-case hexadecimal text, two characters per byte.
#pragma once

#include <string>
#include <vector>

std::wstring EncodeHex(const void* data, size_t size);
// False for an odd length or a character that is not a hex digit.
bool DecodeHex(const std::wstring& text, std::vector<unsigned char>* bytes);
