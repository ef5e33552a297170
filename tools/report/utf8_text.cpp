#include "report/utf8_text.h"

#include <windows.h>

std::string ToUtf8(const std::wstring& text) {
  if (text.empty()) return std::string();
  int length = static_cast<int>(text.size());
  int bytes = ::WideCharToMultiByte(CP_UTF8, 0, text.data(), length, nullptr, 0, nullptr, nullptr);
  if (bytes <= 0) return std::string();
  std::string result(static_cast<size_t>(bytes), '\0');
  ::WideCharToMultiByte(CP_UTF8, 0, text.data(), length, &result[0], bytes, nullptr, nullptr);
  return result;
}

std::wstring FromUtf8(const std::string& text) {
  if (text.empty()) return std::wstring();
  int length = static_cast<int>(text.size());
  int characters = ::MultiByteToWideChar(CP_UTF8, 0, text.data(), length, nullptr, 0);
  if (characters <= 0) return std::wstring();
  std::wstring result(static_cast<size_t>(characters), L'\0');
  ::MultiByteToWideChar(CP_UTF8, 0, text.data(), length, &result[0], characters);
  return result;
}
