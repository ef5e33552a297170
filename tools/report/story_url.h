// URLs and command lines as the story may show them: without a user name
// or password.
#pragma once

#include <string>

std::wstring UrlForStory(const std::wstring& text);
