// A server name as the story may show it: without a user name or password
// (URLs and command lines go through WithoutCredentials, url_text.h).
#pragma once

#include <string>

// A server name as the agent's proxy settings hold it ("user:password@host"
// or "http://user:password@host:port"): without the user name and password.
std::wstring ServerForStory(const std::wstring& server);
