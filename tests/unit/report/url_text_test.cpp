#include "report/url_text.h"

#include <gtest/gtest.h>

namespace {

TEST(WithoutCredentials, RemovesTheUserInfoOfEveryUrlAndNothingElse) {
  struct Case {
    const wchar_t* text;
    const wchar_t* expected;
  };
  const Case cases[] = {
      {L"", L""},
      {L"no URL here, mail me at a@b.example", L"no URL here, mail me at a@b.example"},
      {L"http://server/build", L"http://server/build"},
      {L"http://user:secret@server/build", L"http://server/build"},
      {L"http://user@server:8080/build", L"http://server:8080/build"},
      {L"https://user:p%40ss%3Aw@server", L"https://server"},
      {L"ftp://anonymous:me@ftp.example/pub/", L"ftp://ftp.example/pub/"},
      {L"HTTP://User:Secret@Server/Build", L"HTTP://Server/Build"},
      {L"http://server/path@1?who=a@b#c@d", L"http://server/path@1?who=a@b#c@d"},
      {L"http://u:p@server/x@y", L"http://server/x@y"},
      {L"http://u:p@ss@server/x", L"http://server/x"},  // an '@' left unencoded in the password
      {L"http://u:p@[::1]:81/x", L"http://[::1]:81/x"},
      {L"COMMAND LINE:-(http://a:1@one/build http://b:2@two/build/)",
       L"COMMAND LINE:-(http://one/build http://two/build/)"},
      {L"SP Urls:(http://a:1@sp[#^#]http://b:2@av) (x)", L"SP Urls:(http://sp[#^#]http://av) (x)"},
      {L"(http://a:1@host)", L"(http://host)"},
      {L"\"https://a:1@host\" and 'ftp://b@host2'", L"\"https://host\" and 'ftp://host2'"},
      {L"://user:pw@host", L"://user:pw@host"},  // no scheme, no URL
      {L"http://", L"http://"},
      {L"http://@host/", L"http://host/"},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(WithoutCredentials(c.text), c.expected)
        << testing::PrintToString(std::wstring(c.text));
  }
}

}  // namespace
