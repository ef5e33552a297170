// Taking the user name and password out of every URL in a text before the
// report shows it.
#pragma once

#include <string>

// text with the "user:password@" or "user@" of each URL (scheme://userinfo@host)
// removed, the rest unchanged. Only the part between "://" and the host's end
// (the first '/', '?', '#', '\', blank, quote or closing parenthesis) is looked
// at, so an '@' in a path or query stays.
std::wstring WithoutCredentials(const std::wstring& text);
