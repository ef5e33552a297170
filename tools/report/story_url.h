// URLs and command lines as the story may show them: without a user name
// or password.
#pragma once

#include <string>

std::wstring UrlForStory(const std::wstring& text);

// A server name as the agent's proxy settings hold it ("user:password@host"
// or "http://user:password@host:port"): without the user name and password.
std::wstring ServerForStory(const std::wstring& server);
