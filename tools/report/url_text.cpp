#include "url_text.h"

namespace {

bool IsSchemeStart(wchar_t c) { return (c >= L'A' && c <= L'Z') || (c >= L'a' && c <= L'z'); }

bool IsSchemeChar(wchar_t c) {
  return IsSchemeStart(c) || (c >= L'0' && c <= L'9') || c == L'+' || c == L'-' || c == L'.';
}

bool EndsAuthority(wchar_t c) {
  switch (c) {
    case L'/':
    case L'?':
    case L'#':
    case L'\\':
    case L'"':
    case L'\'':
    case L'<':
    case L'>':
    case L')':
    case L' ':
    case L'\t':
    case L'\r':
    case L'\n':
      return true;
    default:
      return false;
  }
}

}  // namespace

std::wstring WithoutCredentials(const std::wstring& text) {
  std::wstring result;
  result.reserve(text.size());
  size_t copied = 0;
  size_t search = 0;
  for (;;) {
    const size_t mark = text.find(L"://", search);
    if (mark == std::wstring::npos) break;
    // A scheme: a letter, then letters, digits, '+', '-' or '.'.
    size_t scheme = mark;
    while (scheme > 0 && IsSchemeChar(text[scheme - 1])) --scheme;
    while (scheme < mark && !IsSchemeStart(text[scheme])) ++scheme;
    const size_t authority = mark + 3;
    size_t end = authority;
    while (end < text.size() && !EndsAuthority(text[end])) ++end;
    search = end > authority ? end : authority;
    if (scheme == mark) continue;
    const size_t at = text.rfind(L'@', end == 0 ? 0 : end - 1);
    if (at == std::wstring::npos || at < authority || at >= end) continue;
    result.append(text, copied, authority - copied);
    copied = at + 1;
  }
  result.append(text, copied, std::wstring::npos);
  return result;
}
