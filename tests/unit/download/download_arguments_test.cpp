// Argument checks of the download routines: each refuses before the library
// is bound, so no temp folder appears in the program folder.
#include <gtest/gtest.h>

#include <string>

#include "download/build_download.h"
#include "download/file_download.h"
#include "run/report/error_codes.h"
#include "support/log_capture.h"
#include "support/test_support.h"

using testing_support::FileExists;
using testing_support::ProgramFolder;

namespace {

const wchar_t kUrl[] = L"http://127.0.0.1:1/b/";

// A URL of exactly length characters that does not end with "/".
std::wstring UrlOfLength(size_t length) {
  std::wstring url = L"http://127.0.0.1:1/";
  url.append(length - url.size(), L'a');
  return url;
}

bool Bound() { return FileExists(ProgramFolder() + L"temp"); }

// Each case leaves the program folder as it found it.
class DownloadArgumentsTest : public ::testing::Test {
 protected:
  void SetUp() override { TearDown(); }
  void TearDown() override {
    testing_support::RemoveTree(ProgramFolder() + L"temp");
    testing_support::RemoveTree(ProgramFolder() + L"build");
    ::DeleteFileW((ProgramFolder() + L"INSTSTS.JSON").c_str());
  }
};

TEST_F(DownloadArgumentsTest, MissingArgumentsAreRefusedWithTheirCodes) {
  wchar_t name[MAX_PATH] = {};
  wchar_t url[MAX_PATH] = {};
  DWORD error = 0;
  struct Case {
    const char* what;
    BOOL (*call)(wchar_t* name, wchar_t* url, DWORD* error);
    DWORD expected;
  };
  const Case cases[] = {
      {"build2 first URL",
       [](wchar_t* n, wchar_t* u, DWORD* e) {
         return DownloadCVBuild2(nullptr, kUrl, n, FALSE, e, u, FALSE);
       },
       510},
      {"build2 second URL",
       [](wchar_t* n, wchar_t* u, DWORD* e) {
         return DownloadCVBuild2(kUrl, nullptr, n, FALSE, e, u, FALSE);
       },
       510},
      {"build2 name",
       [](wchar_t*, wchar_t* u, DWORD* e) {
         return DownloadCVBuild2(kUrl, kUrl, nullptr, FALSE, e, u, FALSE);
       },
       510},
      {"build name",
       [](wchar_t*, wchar_t*, DWORD* e) { return DownloadCVBuild(kUrl, kUrl, nullptr, TRUE, e); },
       510},
      {"inet URL",
       [](wchar_t*, wchar_t*, DWORD* e) { return INET_DownloadFile2(nullptr, L"c:\\x", e); }, 520},
      {"inet path",
       [](wchar_t*, wchar_t*, DWORD* e) { return INET_DownloadFile2(kUrl, nullptr, e); }, 520},
      {"file first URL",
       [](wchar_t*, wchar_t*, DWORD* e) { return DownloadFile(nullptr, kUrl, L"c:\\x", e); }, 580},
      {"file path",
       [](wchar_t*, wchar_t*, DWORD* e) { return DownloadFile(kUrl, kUrl, nullptr, e); }, 580},
  };
  for (const Case& c : cases) {
    error = 0;
    EXPECT_FALSE(c.call(name, url, &error)) << c.what;
    EXPECT_EQ(error, c.expected) << c.what;
  }
  // Without an error slot nothing can be reported: plain failure.
  EXPECT_FALSE(DownloadCVBuild2(kUrl, kUrl, name, FALSE, nullptr, url, FALSE));
  EXPECT_FALSE(DownloadCVBuild(kUrl, kUrl, name, FALSE, nullptr));
  EXPECT_FALSE(INET_DownloadFile2(kUrl, L"c:\\x", nullptr));
  EXPECT_FALSE(DownloadFile(kUrl, kUrl, L"c:\\x", nullptr));
  EXPECT_FALSE(Bound());
}

// 259 characters is the most a URL or path may have with everything joined
// to it; one more is refused, never cut.
TEST_F(DownloadArgumentsTest, OverLongUrlsAndPathsAreRefusedBeforeAnythingIsFetched) {
  wchar_t name[MAX_PATH] = {};
  wchar_t url[MAX_PATH] = {};
  DWORD error = 0;
  std::wstring slashless = UrlOfLength(259);        // 260 with its final slash
  std::wstring manifestTooLong = UrlOfLength(248);  // 248 + "/" + "vexadef.ini" = 260
  std::wstring longPath = L"c:\\" + std::wstring(257, L'p');

  EXPECT_FALSE(DownloadCVBuild2(kUrl, slashless.c_str(), name, FALSE, &error, url, FALSE));
  EXPECT_EQ(error, 510u);
  EXPECT_FALSE(DownloadCVBuild(manifestTooLong.c_str(), kUrl, name, TRUE, &error));
  EXPECT_EQ(error, 510u);
  EXPECT_FALSE(INET_DownloadFile2(UrlOfLength(260).c_str(), L"c:\\x", &error));
  EXPECT_EQ(error, 520u);
  EXPECT_FALSE(INET_DownloadFile2(kUrl, longPath.c_str(), &error));
  EXPECT_EQ(error, 520u);
  EXPECT_FALSE(Bound());

  // One character less fits: the job goes on to bind the library.
  std::wstring fits = UrlOfLength(247);
  EXPECT_FALSE(DownloadCVBuild(fits.c_str(), fits.c_str(), name, TRUE, &error));
  EXPECT_EQ(error, 525u);
  EXPECT_TRUE(Bound());
}

// A refused job logs its exit line too, last, after the reason; the build
// downloads log under one name.
TEST_F(DownloadArgumentsTest, RefusalsLogTheExitLineLast) {
  testing_support::TempFolder folder;
  testing_support::LogCapture log(folder);
  wchar_t name[MAX_PATH] = {};
  wchar_t url[MAX_PATH] = {};
  std::wstring slashless = UrlOfLength(259);
  struct Case {
    const char* what;
    const wchar_t* function;
    BOOL (*call)(wchar_t* name, wchar_t* url, const wchar_t* longUrl);
    const wchar_t* reason;
  };
  const Case cases[] = {
      {"build2 without error slot", L"DownloadCVBuild",
       [](wchar_t* n, wchar_t* u, const wchar_t*) {
         return DownloadCVBuild2(kUrl, kUrl, n, FALSE, nullptr, u, FALSE);
       },
       L"Invalid Parameters."},
      {"build2 URL too long", L"DownloadCVBuild",
       [](wchar_t* n, wchar_t* u, const wchar_t* l) {
         DWORD e = 0;
         return DownloadCVBuild2(kUrl, l, n, FALSE, &e, u, FALSE);
       },
       L"URL too long"},
      {"build without name", L"DownloadCVBuild",
       [](wchar_t*, wchar_t*, const wchar_t*) {
         DWORD e = 0;
         return DownloadCVBuild(kUrl, kUrl, nullptr, TRUE, &e);
       },
       L"Invalid Parameters."},
      {"file without path", L"DownloadFile",
       [](wchar_t*, wchar_t*, const wchar_t*) {
         DWORD e = 0;
         return DownloadFile(kUrl, kUrl, nullptr, &e);
       },
       L"Invalid Parameters."},
  };
  for (const Case& c : cases) {
    log.Clear();
    EXPECT_FALSE(c.call(name, url, slashless.c_str())) << c.what;
    std::vector<std::wstring> messages = log.Messages(c.function);
    ASSERT_EQ(3u, messages.size()) << c.what;
    EXPECT_EQ(L"start.", messages[0]) << c.what;
    EXPECT_EQ(0u, messages[1].rfind(c.reason, 0)) << c.what;
    EXPECT_EQ(L"end.", messages[2]) << c.what;
  }
  EXPECT_FALSE(Bound());
}

}  // namespace
