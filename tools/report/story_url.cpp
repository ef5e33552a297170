#include "report/story_url.h"

std::wstring ServerForStory(const std::wstring& server) {
  const size_t scheme = server.find(L"://");
  const size_t hostStart = scheme == std::wstring::npos ? 0 : scheme + 3;
  const size_t at = server.rfind(L'@');
  if (at == std::wstring::npos || at < hostStart) return server;
  return server.substr(0, hostStart) + server.substr(at + 1);
}
