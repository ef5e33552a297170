// The minor upgrade with its downloads and launches replaced: which files it
// fetches, checks, passes through the signature gate, holds, runs and
// deletes, and the code of each failure.
#include "agent/relay_minor/minor_upgrade.h"

#include <gtest/gtest.h>

#include <string>

#include "integrity/disk_space.h"
#include "platform/module_path.h"
#include "support/log_capture.h"
#include "support/signed_program.h"
#include "support/test_support.h"
#include "upgrade_test_support.h"

using namespace testing_support;
using namespace upgrade_test;
using signed_program::Program;

namespace {

// The two bases are passed as the first and second URL, and each recorded download keeps both, so
// tests can check the fallback URL.
const wchar_t kServer[] = L"http://updates.test/minor";
const wchar_t kMirror[] = L"http://mirror.test/minor";

// "abc": length 3, CRC-32 0x352441C2 and the MD5 text of RFC 1321's test suite.
const char kPack[] = "abc";

// Builds the manifest as INI text with four sections keyed "svpack": file name, length, CRC-32 and
// MD5; the defaults describe kPack exactly.
std::string Manifest(const char* fileName, const std::string& length = "00000003",
                     const std::string& crc = "352441C2",
                     const std::string& md5 = "900150983cd24fb0d6963f7d28e17f72") {
  return std::string("[download]\r\nsvpack=") + fileName + "\r\n[filelength]\r\nsvpack=" + length +
         "\r\n[checksum1]\r\nsvpack=" + crc + "\r\n[checksum2]\r\nsvpack=" + md5 + "\r\n";
}

// A program as the pack and the manifest that describes it exactly.
std::string PackBytes(Program program) {
  // The bytes of a built test program, as one string usable as a published file.
  const std::vector<unsigned char> bytes = signed_program::Bytes(program);
  return std::string(bytes.begin(), bytes.end());
}
// Derives length, CRC-32 and MD5 from the pack's own bytes, so the manifest passes every
// consistency check and only the signature gate can reject it.
std::string ManifestOf(const char* fileName, const std::string& pack) {
  const std::vector<unsigned char> bytes(pack.begin(), pack.end());
  return Manifest(fileName, signed_program::Hex8(static_cast<DWORD>(bytes.size())),
                  signed_program::Hex8(signed_program::Crc32(bytes)),
                  signed_program::Md5Text(bytes));
}

// Free space as the test says, for every drive.
ULONGLONG g_freeBytes = 0;
// Every drive reports g_freeBytes for all three outputs; callerFree is written without a null
// check.
BOOL WINAPI FreeSpaceEx(LPCSTR, PULARGE_INTEGER callerFree, PULARGE_INTEGER total,
                        PULARGE_INTEGER totalFree) {
  callerFree->QuadPart = g_freeBytes;
  if (total != nullptr) total->QuadPart = g_freeBytes;
  if (totalFree != nullptr) totalFree->QuadPart = g_freeBytes;
  return TRUE;
}
GetDiskFreeSpaceExAFn FindFreeSpaceEx() { return FreeSpaceEx; }
// The lookup always hands back the fake above, so the free-space check sees only the figure the
// test sets.
const DiskSpaceSource kFreeSpace = {FindFreeSpaceEx, nullptr};

class MinorUpgradeTest : public ::testing::Test {
 protected:
  // Removes the downloaded manifest and both pack names from the program folder, so no test finds
  // a file left by another.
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
  // The manifest is kept in the program folder under its published name; tests check it is gone
  // after each run.
  static std::wstring ManifestPath() { return File(L"minupg.ini"); }

  // The manifest and the pack it names on the first server.
  static void Publish(const std::string& manifest, const char* fileName = "pack.exe",
                      const std::string& pack = kPack) {
    // Files are published on kServer only, so the mirror never serves anything and each fetch
    // either succeeds there or fails.
    Fake().files[std::wstring(kServer) + L"/minupg.ini"] = manifest;
    Fake().files[std::wstring(kServer) + L"/" + Widen(fileName)] = pack;
  }

  // The signed test double as the pack, with its manifest.
  static void PublishSigned(const char* fileName = "pack.exe") {
    const std::string pack = PackBytes(Program::kSigned);
    Publish(ManifestOf(fileName, pack), fileName, pack);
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

// Traces the success path: two downloads (manifest, then pack, each with server and mirror URLs),
// one waited run without a time limit, then only the manifest deleted.
TEST_F(MinorUpgradeTest, VerifiedPackRunsAndWaitsAndOnlyTheManifestGoes) {
  PublishSigned();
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
  // The write attempt made during the run failed with a sharing violation, so the pack was held
  // open without write sharing from its checks until after it ran.
  EXPECT_EQ(run.writeError, static_cast<DWORD>(ERROR_SHARING_VIOLATION))
      << "held from its checks until it has run";
  EXPECT_TRUE(Fake().shells.empty());
  EXPECT_FALSE(FileExists(ManifestPath()));
  EXPECT_TRUE(FileExists(File(L"pack.exe")));
}

// A trailing slash and a case difference leave the bases equal, so no second URL is given and the
// slash is not doubled before "pack.exe".
TEST_F(MinorUpgradeTest, UrlsThatDifferOnlyInCaseAreAskedOnce) {
  PublishSigned();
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
  // A null code pointer is refused too, and none of these cases downloads or runs anything.
  EXPECT_FALSE(ApplyMinorUpgrade(kServer, kMirror, nullptr));
  EXPECT_TRUE(Fake().downloads.empty());
  EXPECT_TRUE(Fake().execs.empty());

  const std::wstring longest = longUrl.substr(0, 511);
  DWORD code = 0;
  // 511 characters pass the argument check; with nothing published, the manifest download then
  // fails with 581.
  EXPECT_FALSE(ApplyMinorUpgrade(longest.c_str(), longest.c_str(), &code));
  EXPECT_EQ(code, 581u) << "511 characters are taken: the download itself fails";
}

// Each case resets the fake system; a manifest missing the item or its MD5, or naming a pack with
// any folder part, fails with 591 before the pack is requested.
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

// The required space is twice the pack length, compared as 64-bit numbers.
TEST_F(MinorUpgradeTest, FreeSpaceForTwiceThePackIsRequiredIn64Bits) {
  const std::string pack = PackBytes(Program::kSigned);
  const ULONGLONG length = pack.size();
  struct Case {
    const char* name;
    std::string manifest;
    ULONGLONG freeBytes;
    bool enough;
  };
  const Case cases[] = {
      {"twice the length", ManifestOf("big.exe", pack), 2 * length, true},
      {"one byte short", ManifestOf("big.exe", pack), 2 * length - 1, false},
      // Twice 2 GiB does not fit in 32 bits: a wrapped figure would ask for 0.
      {"2 GiB pack, just under 4 GiB free", Manifest("big.exe", "80000000"), 0xFFFFFFFFull, false},
  };
  // The free-space source stays replaced for all cases and is restored when the loop ends.
  ScopedDiskSpaceSourceForTest freeSpace(&kFreeSpace);
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Fake() = FakeSystem();
    Publish(c.manifest, "big.exe", pack);
    // For the signed pack of length n, 2n bytes pass and 2n - 1 fail; a 0x80000000-byte pack needs
    // 0x100000000 bytes, one more than the 0xFFFFFFFF offered.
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

// Only the manifest is published, so the pack download fails after both URLs were tried: 581, two
// recorded downloads.
TEST_F(MinorUpgradeTest, FailedPackDownloadDeletesTheManifest) {
  Fake().files[std::wstring(kServer) + L"/minupg.ini"] = Manifest("pack.exe");
  DWORD code = 0;

  EXPECT_FALSE(Apply(&code));

  EXPECT_EQ(code, 581u);
  EXPECT_EQ(Fake().downloads.size(), 2u);
  EXPECT_FALSE(FileExists(ManifestPath()));
  EXPECT_TRUE(Fake().execs.empty());
}

// The checks run in order of length, CRC-32 and MD5, each case passing the ones before it: "abcd"
// fails on length (603), "abd" has the right length but another CRC (605), and the zero MD5 passes
// length and CRC (607).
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

// When the direct start fails, the same file is started through the shell and waited for; success
// leaves the pack in place.
TEST_F(MinorUpgradeTest, PackThatCannotBeStartedDirectlyRunsThroughTheShell) {
  PublishSigned();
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

// With both starts failing the result is 573, and the pack is deleted along with the manifest.
TEST_F(MinorUpgradeTest, PackThatCannotBeStartedAtAllIsDeletedWith573) {
  PublishSigned();
  Fake().execResult = FALSE;
  Fake().shellResult = FALSE;
  DWORD code = 0;

  EXPECT_FALSE(Apply(&code));

  EXPECT_EQ(code, 573u);
  EXPECT_EQ(Fake().shells.size(), 1u);
  EXPECT_FALSE(FileExists(File(L"pack.exe")));
  EXPECT_FALSE(FileExists(ManifestPath()));
}

// After its consistency check the pack passes the signature gate, or it is
// handled as a pack that failed the check: 607, the pack and its manifest
// deleted, nothing run. Audit mode only logs.
TEST_F(MinorUpgradeTest, PackTheGateRefusesIsDeletedWithTheManifest) {
  struct Case {
    const char* name;
    Program program;
    bool audit;
    const wchar_t* trustOnly;  // null: any valid signature
    const wchar_t* logged;     // after "(<pack path>) "
    bool runs;
  };
  const Case cases[] = {
      {"unsigned", Program::kUnsigned, false, nullptr, L"is not run: not signed (0x800B0100)",
       false},
      {"changed after signing", Program::kTampered, false, nullptr,
       L"is not run: its signature does not verify (0x80096010)", false},
      // Wine does not check a self-signed chain: the signer list tells them apart.
      {"signer not on the list", Program::kSigned, false, signed_program::kOtherSigner,
       L"is not run: its signer is not trusted", false},
      {"audit mode, unsigned", Program::kUnsigned, true, nullptr,
       L"runs although not signed (0x800B0100)", true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Fake() = FakeSystem();
    // The signature policy is set per case and restored when the iteration ends.
    signed_program::TestSignaturePolicy policy;
    if (c.audit) {
      ASSERT_TRUE(policy.Audit());
    }
    if (c.trustOnly != nullptr) {
      ASSERT_TRUE(policy.TrustOnly(c.trustOnly));
    }
    const std::string pack = PackBytes(c.program);
    Publish(ManifestOf("pack.exe", pack), "pack.exe", pack);
    // The log is captured per case into a fresh folder; audit mode prefixes its line with "Audit
    // mode: ".
    TempFolder logFolder;
    LogCapture log(logFolder);
    DWORD code = 0;

    EXPECT_EQ(c.runs, Apply(&code));

    const std::wstring prefix = c.audit ? L"Audit mode: (" : L"(";
    EXPECT_TRUE(log.Contains(prefix + ShortFile(L"pack.exe") + L") " + c.logged))
        << Narrow(log.Text());
    // A refused pack reports 607, the same as a failed MD5 check, and is never run.
    EXPECT_EQ(code, c.runs ? 0u : 607u);
    EXPECT_EQ(Fake().execs.size(), c.runs ? 1u : 0u);
    EXPECT_EQ(FileExists(File(L"pack.exe")), c.runs);
    EXPECT_FALSE(FileExists(ManifestPath()));
    ::DeleteFileW(File(L"pack.exe").c_str());
  }
}

// The work folder is handed over through the two entry points only when the library variant
// exports both; with one missing, neither is called.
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
    // The variant names which entry points the copied library exports; Calls lists, in order, the
    // ones the upgrade invoked.
    RecordingWirenet wirenet(c.variant);
    ASSERT_TRUE(wirenet.copied());
    const std::string pack = PackBytes(Program::kSigned);
    Fake().files[std::wstring(kServer) + L"/minupg.ini"] = ManifestOf("pack.exe", pack);
    Fake().files[std::wstring(kServer) + L"/pack.exe"] = pack;
    DWORD code = 0;

    ASSERT_TRUE(ApplyMinorUpgrade(kServer, kMirror, &code));

    EXPECT_EQ(wirenet.Calls(), c.calls);
    ::DeleteFileW((ProgramFolder() + L"pack.exe").c_str());
  }
}

}  // namespace
