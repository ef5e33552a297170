// RunCVCLEAN: the program folder's cleaner runs only when its Authenticode
// signature verifies; a downloaded build fetches it first, from the second
// URL only when the two differ. (The downloads themselves, against a server,
// are the scenario tests' business: here they fail at once.)
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "post_install_test_support.h"
#include "product/post_install/product_removal.h"
#include "support/log_capture.h"

using namespace post_install_test;
using testing_support::LogCapture;
using testing_support::Narrow;
using testing_support::ProgramFolder;
using testing_support::TempFolder;
using testing_support::Widen;

namespace {

// Nothing listens on port 1 of the loopback interface.
const wchar_t kUrl[] = L"http://127.0.0.1:1/build";
const wchar_t kOtherUrl[] = L"http://127.0.0.1:1/other/";

enum class Cleaner { kMissing, kUnsigned, kTampered, kSigned };

class CleanerRunTest : public ::testing::Test {
 protected:
  CleanerRunTest() : log_(logFolder_) {}
  ~CleanerRunTest() override {
    for (const wchar_t* suffix : {L"", L".record"}) ::DeleteFileW((CleanerPath() + suffix).c_str());
    // The download library's work folder, made by the cleaner's download.
    testing_support::RemoveTree(ProgramFolder() + L"temp");
  }
  static std::wstring CleanerPath() { return ProgramFolder() + L"clean.exe"; }

  void Place(Cleaner kind) {
    ::DeleteFileW(CleanerPath().c_str());
    const std::wstring signedCopy = Widen(VEXA_SIGNED_DOUBLE);
    switch (kind) {
      case Cleaner::kMissing:
        break;
      case Cleaner::kUnsigned:
        ASSERT_TRUE(::CopyFileW(Widen(VEXA_UNSIGNED_DOUBLE).c_str(), CleanerPath().c_str(), FALSE));
        break;
      case Cleaner::kTampered: {
        std::vector<unsigned char> bytes = testing_support::ReadBytes(signedCopy);
        ASSERT_GT(bytes.size(), 4096u);
        bytes[bytes.size() / 3] ^= 0x5A;
        ASSERT_TRUE(testing_support::WriteBytes(CleanerPath(), bytes));
        break;
      }
      case Cleaner::kSigned:
        ASSERT_TRUE(::CopyFileW(signedCopy.c_str(), CleanerPath().c_str(), FALSE));
        break;
    }
  }
  size_t Runs() const { return test_double::ReadRecords(CleanerPath()).size(); }

  TempFolder logFolder_;
  LogCapture log_;
};

TEST_F(CleanerRunTest, OnlyASignedCleanerRuns) {
  struct Case {
    Cleaner cleaner;
    const wchar_t* logged;  // what the log says about it
    bool runs;
  };
  const Case cases[] = {
      {Cleaner::kMissing, L"cvclean.exe file not found.", false},
      {Cleaner::kUnsigned, L"clean.exe) is not run: not signed (0x800B0100)", false},
      {Cleaner::kTampered, L"clean.exe) is not run: its signature does not verify (0x80096010)",
       false},
      {Cleaner::kSigned, L"executing clean.exe completed.", true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(Narrow(c.logged));
    Place(c.cleaner);
    RunCVCLEAN(kUrl, kOtherUrl, 0);
    EXPECT_TRUE(log_.Contains(c.logged));
    EXPECT_EQ(c.runs ? 1u : 0u, Runs());
    EXPECT_FALSE(log_.Contains(L"downloading"))
        << "a build that was not downloaded fetches nothing";
  }
  std::vector<test_double::Record> records = test_double::ReadRecords(CleanerPath());
  ASSERT_EQ(1u, records.size());
  EXPECT_EQ("\"" + Narrow(reboot_test::ShortPath(ProgramFolder())) + "clean.exe\" /silent",
            records[0]["commandline"]);
  EXPECT_EQ("0", records[0]["showwindow"]);
}

TEST_F(CleanerRunTest, IdenticalUrlsAreTriedOnce) {
  Place(Cleaner::kSigned);
  // The same URL in other letters.
  RunCVCLEAN(kUrl, L"HTTP://127.0.0.1:1/BUILD", 1);
  EXPECT_TRUE(log_.Contains(L"Both URLS are same. Download FAILED."));
  EXPECT_FALSE(log_.Contains(L"with second URL"));
  EXPECT_EQ(0u, Runs()) << "a failed download runs no cleaner, not even one already there";
}

TEST_F(CleanerRunTest, DifferentUrlsAreBothTried) {
  Place(Cleaner::kSigned);
  RunCVCLEAN(kUrl, kOtherUrl, 1);
  EXPECT_TRUE(log_.Contains(L"downloading cvclean.exe with second URL."));
  EXPECT_FALSE(log_.Contains(L"Both URLS are same."));
  EXPECT_FALSE(log_.Contains(L"with second URL successful."));
  EXPECT_EQ(0u, Runs());
  // Both requests named the cleaner beside the build.
  EXPECT_TRUE(log_.Contains(L"http://127.0.0.1:1/build/clean.exe"));
  EXPECT_TRUE(log_.Contains(L"http://127.0.0.1:1/other/clean.exe"));
}

TEST_F(CleanerRunTest, MissingUrlsAreRefused) {
  Place(Cleaner::kSigned);
  RunCVCLEAN(nullptr, kOtherUrl, 0);
  RunCVCLEAN(kUrl, nullptr, 0);
  EXPECT_TRUE(log_.Contains(L"Invalid Parameters."));
  EXPECT_EQ(0u, Runs());
}

}  // namespace
