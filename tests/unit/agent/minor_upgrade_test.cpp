// The minor upgrade with its downloads and launches replaced: which files it
// fetches, checks, runs and deletes, and the code of each failure.
#include "agent/relay_minor/minor_upgrade.h"

#include <gtest/gtest.h>

#include <string>

#include "integrity/disk_space.h"
#include "platform/module_path.h"
#include "support/test_support.h"
#include "upgrade_test_support.h"

using namespace testing_support;
using namespace upgrade_test;

namespace {

const wchar_t kServer[] = L"http://updates.test/minor";
const wchar_t kMirror[] = L"http://mirror.test/minor";

// "abc": length 3, CRC-32 0x352441C2 and the MD5 text of RFC 1321's test suite.
const char kPack[] = "abc";

std::string Manifest(const char* fileName, const char* length = "00000003",
                     const char* crc = "352441C2",
                     const char* md5 = "900150983cd24fb0d6963f7d28e17f72") {
  return std::string("[download]\r\nsvpack=") + fileName + "\r\n[filelength]\r\nsvpack=" + length +
         "\r\n[checksum1]\r\nsvpack=" + crc + "\r\n[checksum2]\r\nsvpack=" + md5 + "\r\n";
}

// Free space as the test says, for every drive.
ULONGLONG g_freeBytes = 0;
BOOL WINAPI FreeSpaceEx(LPCSTR, PULARGE_INTEGER callerFree, PULARGE_INTEGER total,
                        PULARGE_INTEGER totalFree) {
  callerFree->QuadPart = g_freeBytes;
  if (total != nullptr) total->QuadPart = g_freeBytes;
  if (totalFree != nullptr) totalFree->QuadPart = g_freeBytes;
  return TRUE;
}
GetDiskFreeSpaceExAFn FindFreeSpaceEx() { return FreeSpaceEx; }
const DiskSpaceSource kFreeSpace = {FindFreeSpaceEx, nullptr};

class MinorUpgradeTest : public ::testing::Test {
 protected:
  void TearDown() override {
    ::DeleteFileW(ManifestPath().c_str());
    for (const wchar_t* name : {L"pack.exe", L"big.exe"}) ::DeleteFileW(File(name).c_str());
  }

  static std::wstring File(const wchar_t* name) { return ProgramFolder() + name; }
  // The program folder as the job names it: in its short form.
  static std::wstring ShortFile(const wchar_t* name) {
    wchar_t folder[MAX_PATH] = {};
    EXPECT_TRUE(GetModulePath(folder));
    return std::wstring(folder) + name;
  }
  static std::wstring ManifestPath() { return File(L"minupg.ini"); }

  // The manifest and the pack it names on the first server.
  static void Publish(const std::string& manifest, const char* fileName = "pack.exe",
                      const std::string& pack = kPack) {
    Fake().files[std::wstring(kServer) + L"/minupg.ini"] = manifest;
    Fake().files[std::wstring(kServer) + L"/" + Widen(fileName)] = pack;
  }

  static bool Apply(DWORD* code) { return ApplyMinorUpgrade(kServer, kMirror, code); }

  // The local paths the downloads wrote to, in order.
  static std::vector<std::wstring> DownloadedPaths() {
    std::vector<std::wstring> paths;
    for (const DownloadCall& call : Fake().downloads) paths.push_back(call.localPath);
    return paths;
  }

  FakeCalls calls_;
};

TEST_F(MinorUpgradeTest, VerifiedPackRunsAndWaitsAndOnlyTheManifestGoes) {
  Publish(Manifest("pack.exe"));
  DWORD code = 0;

  ASSERT_TRUE(Apply(&code));

  EXPECT_EQ(code, 0u) << "left alone on success";
  ASSERT_EQ(Fake().downloads.size(), 2u);
  EXPECT_EQ(Fake().downloads[0].firstUrl, std::wstring(kServer) + L"/minupg.ini");
  EXPECT_EQ(Fake().downloads[0].secondUrl, std::wstring(kMirror) + L"/minupg.ini");
  EXPECT_EQ(Fake().downloads[1].firstUrl, std::wstring(kServer) + L"/pack.exe");
  EXPECT_EQ(Fake().downloads[1].secondUrl, std::wstring(kMirror) + L"/pack.exe");
  ASSERT_EQ(Fake().execs.size(), 1u);
  const ExecCall& run = Fake().execs[0];
  EXPECT_EQ(run.path, ShortFile(L"pack.exe"));
  EXPECT_EQ(run.parameters, L"\"" + run.path + L"\"") << "named, and quoted as its own argument";
  EXPECT_EQ(run.wait, 1u);
  EXPECT_EQ(run.timeout, INFINITE);
  EXPECT_TRUE(Fake().shells.empty());
  EXPECT_FALSE(FileExists(ManifestPath()));
  EXPECT_TRUE(FileExists(File(L"pack.exe")));
}

TEST_F(MinorUpgradeTest, UrlsThatDifferOnlyInCaseAreAskedOnce) {
  Publish(Manifest("pack.exe"));
  DWORD code = 0;

  ASSERT_TRUE(
      ApplyMinorUpgrade(L"http://updates.test/minor/", L"HTTP://UPDATES.TEST/MINOR", &code));

  ASSERT_EQ(Fake().downloads.size(), 2u);
  for (const DownloadCall& call : Fake().downloads) EXPECT_EQ(call.secondUrl, L"(none)");
  EXPECT_EQ(Fake().downloads[1].firstUrl, L"http://updates.test/minor/pack.exe");
}

TEST_F(MinorUpgradeTest, MissingOrOverlongArgumentsAreRefusedFirst) {
  const std::wstring longUrl = L"http://updates.test/" + std::wstring(492, L'u');  // 512
  ASSERT_EQ(longUrl.size(), 512u);
  struct Case {
    const wchar_t* url1;
    const wchar_t* url2;
  };
  const Case cases[] = {{nullptr, kMirror},
                        {kServer, nullptr},
                        {longUrl.c_str(), kMirror},
                        {kServer, longUrl.c_str()}};
  for (const Case& c : cases) {
    DWORD code = 0;
    EXPECT_FALSE(ApplyMinorUpgrade(c.url1, c.url2, &code));
    EXPECT_EQ(code, 570u);
  }
  EXPECT_FALSE(ApplyMinorUpgrade(kServer, kMirror, nullptr));
  EXPECT_TRUE(Fake().downloads.empty());
  EXPECT_TRUE(Fake().execs.empty());

  const std::wstring longest = longUrl.substr(0, 511);
  DWORD code = 0;
  EXPECT_FALSE(ApplyMinorUpgrade(longest.c_str(), longest.c_str(), &code));
  EXPECT_EQ(code, 581u) << "511 characters are taken: the download itself fails";
}

TEST_F(MinorUpgradeTest, UnreadableManifestOrPackNameWithAPathDeletesTheManifest) {
  struct Case {
    const char* name;
    std::string manifest;
  };
  const Case cases[] = {
      {"no svpack item", "[download]\r\nother=pack.exe\r\n"},
      {"no MD5",
       "[download]\r\nsvpack=pack.exe\r\n[filelength]\r\nsvpack=3\r\n"
       "[checksum1]\r\nsvpack=352441C2\r\n"},
      {"parent folder", Manifest("..\\pack.exe")},
      {"full path", Manifest("C:\\windows\\pack.exe")},
      {"drive relative", Manifest("C:pack.exe")},
      {"forward slash", Manifest("sub/pack.exe")},
      {"dot dot alone", Manifest("..")},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Fake() = FakeSystem();
    Fake().files[std::wstring(kServer) + L"/minupg.ini"] = c.manifest;
    DWORD code = 0;

    EXPECT_FALSE(Apply(&code));

    EXPECT_EQ(code, 591u);
    EXPECT_EQ(Fake().downloads.size(), 1u) << "the pack is never asked for";
    EXPECT_FALSE(FileExists(ManifestPath()));
    EXPECT_TRUE(Fake().execs.empty());
  }
}

TEST_F(MinorUpgradeTest, FreeSpaceForTwiceThePackIsRequiredIn64Bits) {
  struct Case {
    const char* name;
    const char* length;  // hexadecimal, as in the manifest
    ULONGLONG freeBytes;
    bool enough;
  };
  const Case cases[] = {
      {"twice the length", "00000003", 6, true},
      {"one byte short", "00000003", 5, false},
      // Twice 2 GiB does not fit in 32 bits: a wrapped figure would ask for 0.
      {"2 GiB pack, just under 4 GiB free", "80000000", 0xFFFFFFFFull, false},
  };
  ScopedDiskSpaceSourceForTest freeSpace(&kFreeSpace);
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Fake() = FakeSystem();
    Publish(Manifest("big.exe", c.length), "big.exe");
    g_freeBytes = c.freeBytes;
    DWORD code = 0;

    EXPECT_EQ(Apply(&code), c.enough);

    if (c.enough) {
      EXPECT_EQ(DownloadedPaths().size(), 2u);
      EXPECT_EQ(Fake().execs.size(), 1u);
    } else {
      EXPECT_EQ(code, 522u);
      EXPECT_EQ(DownloadedPaths().size(), 1u) << "the pack is not fetched";
      EXPECT_TRUE(Fake().execs.empty());
    }
    EXPECT_FALSE(FileExists(ManifestPath()));
    ::DeleteFileW(File(L"big.exe").c_str());
  }
}

TEST_F(MinorUpgradeTest, FailedPackDownloadDeletesTheManifest) {
  Fake().files[std::wstring(kServer) + L"/minupg.ini"] = Manifest("pack.exe");
  DWORD code = 0;

  EXPECT_FALSE(Apply(&code));

  EXPECT_EQ(code, 581u);
  EXPECT_EQ(Fake().downloads.size(), 2u);
  EXPECT_FALSE(FileExists(ManifestPath()));
  EXPECT_TRUE(Fake().execs.empty());
}

TEST_F(MinorUpgradeTest, PackThatFailsVerificationIsDeletedWithTheManifest) {
  struct Case {
    const char* name;
    std::string pack;
    std::string manifest;
    DWORD code;
  };
  const Case cases[] = {
      {"longer", "abcd", Manifest("pack.exe"), 603},
      {"one byte changed", "abd", Manifest("pack.exe"), 605},
      {"other MD5", "abc",
       Manifest("pack.exe", "00000003", "352441C2", "00000000000000000000000000000000"), 607},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Fake() = FakeSystem();
    Publish(c.manifest, "pack.exe", c.pack);
    DWORD code = 0;

    EXPECT_FALSE(Apply(&code));

    EXPECT_EQ(code, c.code);
    EXPECT_EQ(DownloadedPaths().size(), 2u);
    EXPECT_FALSE(FileExists(File(L"pack.exe")));
    EXPECT_FALSE(FileExists(ManifestPath()));
    EXPECT_TRUE(Fake().execs.empty());
  }
}

TEST_F(MinorUpgradeTest, PackThatCannotBeStartedDirectlyRunsThroughTheShell) {
  Publish(Manifest("pack.exe"));
  Fake().execResult = FALSE;
  DWORD code = 0;

  ASSERT_TRUE(Apply(&code));

  EXPECT_EQ(code, 0u);
  ASSERT_EQ(Fake().execs.size(), 1u);
  ASSERT_EQ(Fake().shells.size(), 1u);
  EXPECT_EQ(Fake().shells[0].file, Fake().execs[0].path);
  EXPECT_EQ(Fake().shells[0].wait, 1u) << "waited for as the direct start is";
  EXPECT_FALSE(FileExists(ManifestPath()));
  EXPECT_TRUE(FileExists(File(L"pack.exe")));
}

TEST_F(MinorUpgradeTest, PackThatCannotBeStartedAtAllIsDeletedWith573) {
  Publish(Manifest("pack.exe"));
  Fake().execResult = FALSE;
  Fake().shellResult = FALSE;
  DWORD code = 0;

  EXPECT_FALSE(Apply(&code));

  EXPECT_EQ(code, 573u);
  EXPECT_EQ(Fake().shells.size(), 1u);
  EXPECT_FALSE(FileExists(File(L"pack.exe")));
  EXPECT_FALSE(FileExists(ManifestPath()));
}

TEST(MinorUpgradeCleanUpTest, WorkFolderIsHandedOverOnlyWhenBothEntryPointsExist) {
  struct Case {
    const wchar_t* variant;
    std::vector<std::string> calls;
  };
  const Case cases[] = {
      {L"both", {"Setupdatepath", "CleanDownTemp"}},
      {L"setupdatepath", {}},
      {L"cleandowntemp", {}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(Narrow(c.variant));
    FakeCalls calls;
    RecordingWirenet wirenet(c.variant);
    ASSERT_TRUE(wirenet.copied());
    Fake().files[std::wstring(kServer) + L"/minupg.ini"] = Manifest("pack.exe");
    Fake().files[std::wstring(kServer) + L"/pack.exe"] = kPack;
    DWORD code = 0;

    ASSERT_TRUE(ApplyMinorUpgrade(kServer, kMirror, &code));

    EXPECT_EQ(wirenet.Calls(), c.calls);
    ::DeleteFileW((ProgramFolder() + L"pack.exe").c_str());
  }
}

}  // namespace
