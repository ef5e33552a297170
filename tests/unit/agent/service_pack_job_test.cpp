// The service-pack job where the whole program cannot reach it: a disk with
// just too little room, an executable that verifies but cannot be started,
// and the start of a name with a blank. The server is a loopback stand-in;
// the job runs under a guard name of this test program's own.
#include <optional>

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "agent/service_pack/service_pack_files.h"
#include "agent/service_pack/service_pack_job.h"
#include "agent/service_pack/service_pack_urls.h"
#include "integrity/disk_space.h"
#include "loopback_server.h"
#include "platform/scoped_types.h"
#include "process/guard/event_name.h"
#include "process/guard/guard_name.h"
#include "run/report/agent_data_items.h"
#include "run/report/client_blob_data.h"
#include "support/log_capture.h"
#include "support/test_double.h"
#include "support/test_support.h"

using namespace testing_support;
using agent_test::LoopbackServer;

namespace {

const wchar_t kManifestName[] = L"capatch.ini";
const char kExecutableName[] = "vexasp.exe";

// 40960 bytes of 'S' ("filelength" 0000A000): not a program, so it verifies
// but cannot be started. Its CRC-32 and MD5, worked out elsewhere.
const size_t kExecutableLength = 0xA000;
const char kExecutableCrc[] = "AC452041";
const char kExecutableMd5[] = "cc6b3b9b8d3ca6abc680c5f210b31200";

std::string Manifest(const std::string& fileName, const char* length, const char* crc,
                     const char* md5) {
  return "[download]\r\nsvpack=" + fileName + "\r\n[filelength]\r\nsvpack=" + length +
         "\r\n[checksum1]\r\nsvpack=" + crc + "\r\n[checksum2]\r\nsvpack=" + md5 + "\r\n";
}

// What the fake volume reports, and the root it was asked about.
ULONGLONG g_freeBytes = 0;
std::string g_rootAsked;

BOOL WINAPI FakeFreeSpaceEx(LPCSTR root, PULARGE_INTEGER callerFree, PULARGE_INTEGER total,
                            PULARGE_INTEGER totalFree) {
  g_rootAsked = root;
  callerFree->QuadPart = g_freeBytes;
  total->QuadPart = g_freeBytes * 2;
  totalFree->QuadPart = g_freeBytes;
  return TRUE;
}
GetDiskFreeSpaceExAFn FindFakeFreeSpaceEx() { return FakeFreeSpaceEx; }
const DiskSpaceSource kFakeVolume = {FindFakeFreeSpaceEx, nullptr};

std::wstring ShortPath(const std::wstring& path) {
  wchar_t buffer[MAX_PATH] = {};
  ::GetShortPathNameW(path.c_str(), buffer, MAX_PATH);
  return buffer;
}

class ServicePackJobTest : public ::testing::Test {
 protected:
  ServicePackJobTest()
      : guardName_(L"vexatest_sp_" + std::to_wstring(::GetCurrentProcessId())), log_(logFolder_) {
    guard_.emplace(guardName_.c_str());
  }
  ~ServicePackJobTest() override {
    guard_.reset();
    for (const std::wstring& file :
         {ManifestPath(), Local(kExecutableName), Local("sp setup.exe"), Local("sp.exe"),
          ProgramFolder() + L"config\\agentstore.ini"}) {
      ::DeleteFileW(file.c_str());
      ::DeleteFileW((file + L".record").c_str());
    }
    // The download library's work folder, made by the job's downloads.
    RemoveTree(ProgramFolder() + L"temp");
  }

  static std::wstring Local(const char* name) { return ProgramFolder() + Widen(name); }
  static std::wstring ManifestPath() { return ProgramFolder() + kManifestName; }

  void PublishNonProgram() {
    server_.Add("/sp/capatch.ini",
                Manifest(kExecutableName, "0000A000", kExecutableCrc, kExecutableMd5));
    server_.Add(std::string("/sp/") + kExecutableName, std::string(kExecutableLength, 'S'));
  }

  bool Run(DWORD* code) {
    *code = 0;
    const std::wstring url = server_.Url(L"sp");
    const bool result = RunServicePackJob(url.c_str(), url.c_str(), kManifestName, code);
    ScopedHandle guard(::OpenEventW(SYNCHRONIZE, FALSE, GlobalGuardName().c_str()));
    EXPECT_FALSE(guard.valid()) << "the guard is destroyed on the way out";
    EXPECT_NE(std::wstring::npos, LastLogLine().find(L"end. [service_pack_job.cpp InstallVEXASP:"))
        << "the job's last line is its exit line: " << Narrow(LastLogLine());
    return result;
  }

  std::wstring LastLogLine() const {
    std::wstring text = log_.Text();
    while (!text.empty() && (text.back() == L'\n' || text.back() == L'\r')) text.pop_back();
    const size_t start = text.rfind(L'\n');
    return start == std::wstring::npos ? text : text.substr(start + 1);
  }

  std::wstring GlobalGuardName() const {
    wchar_t name[kEventNameCapacity] = {};
    BuildEventName(guardName_.c_str(), name, kEventNameCapacity);
    return name;
  }

  static bool DownloadedFlagIsSet() {
    DWORD flag = 0;
    return GetClientBlobData(DB_ID_SP_VERSION_DOWNLOADED_FLAG, &flag, sizeof flag) && flag == 1;
  }

  size_t RequestsFor(const char* name) const {
    size_t count = 0;
    for (const std::string& path : server_.Requests()) {
      if (path == std::string("/sp/") + name) ++count;
    }
    return count;
  }

  std::wstring guardName_;
  std::optional<ScopedGuardEventNameForTest> guard_;
  TempFolder logFolder_;
  LogCapture log_;
  LoopbackServer server_;
};

// "filelength" 0000A000 is 40960 bytes: twice that must be free on the
// program folder's drive, one byte less fails with 522 and takes the
// manifest away before the executable is asked for.
TEST_F(ServicePackJobTest, TwiceTheHexadecimalFileLengthMustBeFree) {
  ASSERT_TRUE(server_.ready());
  PublishNonProgram();
  ScopedDiskSpaceSourceForTest fakeVolume(&kFakeVolume);

  g_freeBytes = 81919;
  DWORD code = 0;
  EXPECT_FALSE(Run(&code));
  EXPECT_EQ(522u, code);
  EXPECT_TRUE(log_.Contains(L"IsDiskFreeSpaceAvailable failed."));
  EXPECT_EQ(Narrow(ProgramFolder()).substr(0, 3), g_rootAsked);
  EXPECT_FALSE(FileExists(ManifestPath()));
  EXPECT_EQ(1u, RequestsFor("capatch.ini"));
  EXPECT_EQ(0u, RequestsFor(kExecutableName));
  EXPECT_FALSE(DownloadedFlagIsSet());

  g_freeBytes = 81920;
  EXPECT_FALSE(Run(&code));
  EXPECT_NE(522u, code) << "exactly enough room is enough";
  EXPECT_EQ(1u, RequestsFor(kExecutableName));
}

// The executable verified, so item 56 is set before the start is tried; a
// start that fails keeps both files, and the next run uses them as they are.
TEST_F(ServicePackJobTest, StartFailureLeavesTheVerifiedDownloadInPlace) {
  ASSERT_TRUE(server_.ready());
  PublishNonProgram();

  DWORD code = 0;
  EXPECT_FALSE(Run(&code));
  EXPECT_EQ(573u, code);
  EXPECT_TRUE(log_.Contains(L"ExecFile failed."));
  EXPECT_TRUE(DownloadedFlagIsSet());
  EXPECT_TRUE(FileExists(ManifestPath()));
  EXPECT_EQ(std::vector<unsigned char>(kExecutableLength, 'S'), ReadBytes(Local(kExecutableName)));

  const size_t requestsBefore = server_.Requests().size();
  EXPECT_FALSE(Run(&code));
  EXPECT_EQ(573u, code);
  EXPECT_EQ(requestsBefore, server_.Requests().size()) << "nothing asked of the server again";
  EXPECT_TRUE(FileExists(Local(kExecutableName)));
}

// A blank in the executable's name never lets the system start the part of
// the path before it.
TEST_F(ServicePackJobTest, NameWithABlankStartsThatFile) {
  const std::wstring program = test_double::InstallDouble(ProgramFolder(), L"sp setup.exe");
  test_double::InstallDouble(ProgramFolder(), L"sp.exe");
  ASSERT_TRUE(WriteText(ManifestPath(), Manifest("sp setup.exe", "1", "0", "0")));
  const DWORD flag = 1;
  ASSERT_TRUE(SetClientBlobData(DB_ID_SP_VERSION_DOWNLOADED_FLAG, &flag, sizeof flag));

  DWORD code = 0;
  EXPECT_TRUE(Run(&code));
  EXPECT_EQ(0u, code);
  std::vector<test_double::Record> starts = test_double::WaitForRecords(program, 1);
  ASSERT_EQ(1u, starts.size());
  EXPECT_EQ("\"" + Narrow(ShortPath(ProgramFolder())) + "sp setup.exe\"", starts[0]["commandline"]);
  EXPECT_EQ("0", starts[0]["showwindow"]);
  test_double::WaitForDouble(starts[0]);
  EXPECT_TRUE(test_double::ReadRecords(Local("sp.exe")).empty());
  EXPECT_TRUE(server_.Requests().empty());
}

TEST(ServicePackUrlsTest, FolderUrlsEndInASlashAndEqualOnesCountOnce) {
  struct Case {
    const wchar_t* url1;
    const wchar_t* url2;
    const wchar_t* first;
    const wchar_t* second;  // "" when dropped
  };
  const Case cases[] = {
      {L"http://a/sp", L"http://b/sp/", L"http://a/sp/", L"http://b/sp/"},
      {L"http://a/sp", L"HTTP://A/SP/", L"http://a/sp/", L""},
      {L"http://a/sp/", L"http://a/sp/", L"http://a/sp/", L""},
      {L"http://a/sp", L"http://a/sp2", L"http://a/sp/", L"http://a/sp2/"},
      {L"", L"", L"/", L""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(Narrow(c.url1) + " " + Narrow(c.url2));
    ServicePackUrls urls = PrepareServicePackUrls(c.url1, c.url2);
    EXPECT_EQ(c.first, urls.first);
    EXPECT_EQ(c.second, urls.second);
  }
}

TEST(ServicePackUrlsTest, FileUrlsReplaceTheManifestName) {
  ServicePackUrls urls = PrepareServicePackUrls(L"http://a/x/sp", L"http://b/sp");
  AppendFileName(&urls, L"caspatch.ini");
  EXPECT_EQ(L"http://a/x/sp/caspatch.ini", urls.first);
  EXPECT_EQ(L"http://b/sp/caspatch.ini", urls.second);
  ReplaceFileName(&urls, L"sp.exe");
  EXPECT_EQ(L"http://a/x/sp/sp.exe", urls.first);
  EXPECT_EQ(L"http://b/sp/sp.exe", urls.second);

  ServicePackUrls single = PrepareServicePackUrls(L"http://a/sp", L"http://A/sp");
  AppendFileName(&single, L"capatch.ini");
  ReplaceFileName(&single, L"sp.exe");
  EXPECT_EQ(L"http://a/sp/sp.exe", single.first);
  EXPECT_EQ(nullptr, SecondUrlOrNull(single)) << "a dropped URL stays dropped";
}

TEST(ServicePackFilesTest, OnlyPlainFileNamesMakeAPath) {
  struct Case {
    const wchar_t* name;
    bool plain;
  };
  const Case cases[] = {
      {L"vexasp.exe", true},
      {L"sp setup.exe", true},
      {L"..", false},
      {L".", false},
      {L"", false},
      {L"..\\vexasp.exe", false},
      {L"sub/vexasp.exe", false},
      {L"C:vexasp.exe", false},
      {L"sp?.exe", false},
      {L"sp\x0001.exe", false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(Narrow(c.name));
    EXPECT_EQ(c.plain, IsPlainFileName(c.name));
    wchar_t path[MAX_PATH] = L"left over";
    EXPECT_EQ(c.plain, BuildServicePackPath(L"C:\\AGENT\\", c.name, path));
    EXPECT_EQ(c.plain ? std::wstring(L"C:\\AGENT\\") + c.name : std::wstring(), path);
  }
  wchar_t path[MAX_PATH] = {};
  EXPECT_FALSE(BuildServicePackPath((L"C:\\" + std::wstring(250, L'a') + L"\\").c_str(),
                                    L"vexasp.exe", path))
      << "a path that does not fit is refused, never cut";
}

}  // namespace
