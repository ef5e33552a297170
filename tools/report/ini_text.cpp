/*
 * Decodes a result file's bytes by their byte-order mark and looks up one section and key in the
 * text, line by line. Lookup keeps no state: each FindIniValue call scans the text again from its
 * start.
 */
#include "ini_text.h"

#include <windows.h>

#include "shared_file_read.h"

namespace {

std::wstring Trim(const std::wstring& text) {
  // Carriage returns count as blanks, so CRLF lines split at line feeds come out clean.
  const size_t first = text.find_first_not_of(L" \t\r");
  if (first == std::wstring::npos) return std::wstring();
  const size_t last = text.find_last_not_of(L" \t\r");
  return text.substr(first, last - first + 1);
}

bool SameName(const std::wstring& a, const std::wstring& b) {
  // Lengths are compared first; CompareStringOrdinal with TRUE then ignores case, so "Result"
  // equals "RESULT".
  return a.size() == b.size() &&
         ::CompareStringOrdinal(a.data(), static_cast<int>(a.size()), b.data(),
                                static_cast<int>(b.size()), TRUE) == CSTR_EQUAL;
}

std::wstring FromCodePage(UINT codePage, const char* data, size_t size) {
  if (size == 0) return std::wstring();
  // The first call only measures the wide length, and the second converts into a string of that
  // size; a failed measure yields empty text.
  const int length = ::MultiByteToWideChar(codePage, 0, data, static_cast<int>(size), nullptr, 0);
  if (length <= 0) return std::wstring();
  std::wstring text(static_cast<size_t>(length), L'\0');
  ::MultiByteToWideChar(codePage, 0, data, static_cast<int>(size), &text[0], length);
  return text;
}

}  // namespace

std::wstring DecodeIniBytes(const std::string& bytes) {
  if (bytes.size() >= 2 && static_cast<unsigned char>(bytes[0]) == 0xFF &&
      static_cast<unsigned char>(bytes[1]) == 0xFE) {
    return WideFromUtf16Le(bytes);
  }
  if (bytes.size() >= 3 && bytes.compare(0, 3, "\xEF\xBB\xBF") == 0) {
    return FromCodePage(CP_UTF8, bytes.data() + 3, bytes.size() - 3);
  }
  return FromCodePage(CP_ACP, bytes.data(), bytes.size());
}

bool FindIniValue(const std::wstring& text, const std::wstring& section, const std::wstring& key,
                  std::wstring* value) {
  bool inSection = false;
  bool sectionSeen = false;
  size_t at = 0;
  // Using <= reads a last line that has no line feed; a text that ends in a line feed adds one
  // empty line, which is skipped.
  while (at <= text.size()) {
    size_t end = text.find(L'\n', at);
    if (end == std::wstring::npos) end = text.size();
    const std::wstring line = Trim(text.substr(at, end - at));
    at = end + 1;
    if (line.empty() || line[0] == L';') continue;
    if (line[0] == L'[') {
      const size_t close = line.find(L']');
      // A header without a closing bracket takes the rest of the line as its name.
      const std::wstring name =
          Trim(line.substr(1, close == std::wstring::npos ? std::wstring::npos : close - 1));
      // Only the first section of a name is read.
      if (inSection) return false;
      // Once a section of the name has been seen, a later section of that name is never entered.
      inSection = !sectionSeen && SameName(name, section);
      sectionSeen = sectionSeen || inSection;
      continue;
    }
    if (!inSection) continue;
    const size_t equals = line.find(L'=');
    if (equals == std::wstring::npos || !SameName(Trim(line.substr(0, equals)), key)) continue;
    std::wstring found = Trim(line.substr(equals + 1));
    // One matching pair of double or single quotes is removed: "\"abc\"" gives abc, while "'abc\""
    // is kept as it is.
    if (found.size() >= 2 && (found.front() == L'"' || found.front() == L'\'') &&
        found.back() == found.front()) {
      found = found.substr(1, found.size() - 2);
    }
    *value = found;
    return true;
  }
  return false;
}
