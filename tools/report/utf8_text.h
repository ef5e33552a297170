// UTF-16 text of the log to UTF-8 for the report's output, and back.
#pragma once

#include <string>

std::string ToUtf8(const std::wstring& text);
std::wstring FromUtf8(const std::string& text);
