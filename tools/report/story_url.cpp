#include "report/story_url.h"

// Every "scheme://user:password@host" in the text loses "user:password@"
// (also a user name alone).
std::wstring UrlForStory(const std::wstring& text) {
  std::wstring out;
  size_t at = 0;
  while (at < text.size()) {
    const size_t scheme = text.find(L"://", at);
    if (scheme == std::wstring::npos) break;
    const size_t hostStart = scheme + 3;
    size_t hostEnd = hostStart;
    while (hostEnd < text.size() &&
           std::wstring(L"/?# \t\"'\r\n").find(text[hostEnd]) == std::wstring::npos) {
      ++hostEnd;
    }
    out.append(text, at, hostStart - at);
    const size_t userEnd = text.rfind(L'@', hostEnd == 0 ? 0 : hostEnd - 1);
    if (userEnd != std::wstring::npos && userEnd >= hostStart && userEnd < hostEnd) {
      out.append(text, userEnd + 1, hostEnd - userEnd - 1);
    } else {
      out.append(text, hostStart, hostEnd - hostStart);
    }
    at = hostEnd;
  }
  out.append(text, at, std::wstring::npos);
  return out;
}

std::wstring ServerForStory(const std::wstring& server) {
  const size_t scheme = server.find(L"://");
  const size_t hostStart = scheme == std::wstring::npos ? 0 : scheme + 3;
  const size_t at = server.rfind(L'@');
  if (at == std::wstring::npos || at < hostStart) return server;
  return server.substr(0, hostStart) + server.substr(at + 1);
}
