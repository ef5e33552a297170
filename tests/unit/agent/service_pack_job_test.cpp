// The service-pack job where the whole program cannot reach it: a disk with
// just too little room, an executable that verifies but cannot be started,
// the start of a name with a blank, the signature gate with every verdict,
// an earlier download checked again, and the hold on the executable at the
// moment of its start. The server is a loopback stand-in; the job runs under
// a guard name of this test program's own.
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
#include "process/launch/exec_file_agent.h"
#include "run/report/agent_data_items.h"
#include "run/report/client_blob_data.h"
#include "support/log_capture.h"
#include "support/signed_program.h"
#include "support/test_double.h"
#include "support/test_support.h"

using namespace testing_support;
using agent_test::LoopbackServer;
using signed_program::Program;

namespace {

const wchar_t kManifestName[] = L"capatch.ini";
const char kExecutableName[] = "vexasp.exe";

// 40960 bytes of 'S' ("filelength" 0000A000): not a program, so it verifies
// but cannot be started. Its CRC-32 and MD5, worked out elsewhere.
const size_t kExecutableLength = 0xA000;
const char kExecutableCrc[] = "AC452041";
const char kExecutableMd5[] = "cc6b3b9b8d3ca6abc680c5f210b31200";

std::string Manifest(const std::string& fileName, const std::string& length, const std::string& crc,
                     const std::string& md5) {
  return "[download]\r\nsvpack=" + fileName + "\r\n[filelength]\r\nsvpack=" + length +
         "\r\n[checksum1]\r\nsvpack=" + crc + "\r\n[checksum2]\r\nsvpack=" + md5 + "\r\n";
}

// The manifest that describes bytes exactly.
std::string ManifestOf(const std::string& fileName, const std::vector<unsigned char>& bytes) {
  return Manifest(fileName, signed_program::Hex8(static_cast<DWORD>(bytes.size())),
                  signed_program::Hex8(signed_program::Crc32(bytes)),
                  signed_program::Md5Text(bytes));
}

std::string Text(const std::vector<unsigned char>& bytes) {
  return std::string(bytes.begin(), bytes.end());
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

  // The manifest and the executable, described exactly.
  void Publish(const std::vector<unsigned char>& executable) {
    server_.Add("/sp/capatch.ini", ManifestOf(kExecutableName, executable));
    server_.Add(std::string("/sp/") + kExecutableName, Text(executable));
  }

  // The files of an earlier download, with item 56 set.
  static void PlaceDownloaded(const std::string& manifest,
                              const std::vector<unsigned char>& bytes) {
    ASSERT_TRUE(WriteText(ManifestPath(), manifest));
    ASSERT_TRUE(WriteBytes(Local(kExecutableName), bytes));
    const DWORD flag = 1;
    ASSERT_TRUE(SetClientBlobData(DB_ID_SP_VERSION_DOWNLOADED_FLAG, &flag, sizeof flag));
  }

  // Waits for the starts of the executable and for each started copy to end,
  // then removes the files, their records and item 56.
  static std::vector<test_double::Record> StartsThenCleanUp(size_t expected) {
    std::vector<test_double::Record> starts =
        expected == 0 ? test_double::ReadRecords(Local(kExecutableName))
                      : test_double::WaitForRecords(Local(kExecutableName), expected);
    for (const test_double::Record& start : starts) test_double::WaitForDouble(start);
    for (const std::wstring& file :
         {ManifestPath(), Local(kExecutableName), Local(kExecutableName) + L".record",
          ProgramFolder() + L"config\\agentstore.ini"}) {
      ::DeleteFileW(file.c_str());
    }
    return starts;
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

  static bool DownloadedFlagIsSet() { return DownloadedFlag() == 1; }
  // Item 56; 0xFFFFFFFF when it is not stored.
  static DWORD DownloadedFlag() {
    DWORD flag = 0;
    return GetClientBlobData(DB_ID_SP_VERSION_DOWNLOADED_FLAG, &flag, sizeof flag) ? flag
                                                                                   : 0xFFFFFFFF;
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

// The executable verified (in audit mode the gate lets this unsigned file,
// which is no program, through), so item 56 is set before the start is
// tried; a start that fails keeps both files, and the next run checks them
// again and uses them.
TEST_F(ServicePackJobTest, StartFailureLeavesTheVerifiedDownloadInPlace) {
  ASSERT_TRUE(server_.ready());
  PublishNonProgram();
  signed_program::TestSignaturePolicy policy;
  ASSERT_TRUE(policy.Audit());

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
  const std::vector<unsigned char> signedBytes = signed_program::Bytes(Program::kSigned);
  const std::wstring program = Local("sp setup.exe");
  ASSERT_TRUE(WriteBytes(program, signedBytes));
  test_double::InstallDouble(ProgramFolder(), L"sp.exe");
  ASSERT_TRUE(WriteText(ManifestPath(), ManifestOf("sp setup.exe", signedBytes)));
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

// A first run: the executable passes its consistency check and then the
// signature gate, or is handled as one that failed the check: 607, both
// files deleted, item 56 not set, nothing started. Audit mode only logs.
TEST_F(ServicePackJobTest, ExecutableTheGateRefusesIsHandledAsACorruptDownload) {
  ASSERT_TRUE(server_.ready());
  struct Case {
    const char* name;
    Program program;
    bool audit;
    const wchar_t* trustOnly;  // null: any valid signature
    const wchar_t* logged;     // after "(<path>) "
    bool runs;
  };
  const Case cases[] = {
      {"signed", Program::kSigned, false, nullptr, L"may run: signed by a trusted signer.", true},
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
    signed_program::TestSignaturePolicy policy;
    if (c.audit) {
      ASSERT_TRUE(policy.Audit());
    }
    if (c.trustOnly != nullptr) {
      ASSERT_TRUE(policy.TrustOnly(c.trustOnly));
    }
    const std::vector<unsigned char> executable = signed_program::Bytes(c.program);
    Publish(executable);
    log_.Clear();

    DWORD code = 0;
    EXPECT_EQ(c.runs, Run(&code));

    const std::wstring prefix = c.audit ? L"Audit mode: (" : L"(";
    EXPECT_TRUE(log_.Contains(prefix + ShortPath(ProgramFolder()) + Widen(kExecutableName) + L") " +
                              c.logged))
        << Narrow(log_.Text());
    EXPECT_EQ(c.runs ? 0u : 607u, code);
    EXPECT_EQ(c.runs, FileExists(ManifestPath()));
    EXPECT_EQ(c.runs, FileExists(Local(kExecutableName)));
    EXPECT_EQ(c.runs, DownloadedFlagIsSet());
    EXPECT_EQ(!c.runs, log_.Contains(L"Signature check failed."));
    EXPECT_EQ(c.runs ? 1u : 0u, StartsThenCleanUp(c.runs ? 1 : 0).size());
  }
}

// Item 56 set: the executable of the earlier download is held and checked
// again (length, CRC-32, MD5, signature) before it starts. One that fails is
// deleted with its manifest, item 56 cleared, and the service pack is
// downloaded, checked and started as in a first run.
TEST_F(ServicePackJobTest, DownloadedExecutableIsCheckedAgainAndFetchedAfreshWhenItFails) {
  ASSERT_TRUE(server_.ready());
  const std::vector<unsigned char> signedBytes = signed_program::Bytes(Program::kSigned);
  const std::vector<unsigned char> unsignedBytes = signed_program::Bytes(Program::kUnsigned);
  std::vector<unsigned char> changed = signedBytes;
  changed[changed.size() / 2] ^= 0x01;  // same length, other content
  const std::string manifest = ManifestOf(kExecutableName, signedBytes);
  struct Case {
    const char* name;
    std::string manifest;
    std::vector<unsigned char> executable;  // empty: none on the disk
    DWORD failure;                          // 0: used as it is
  };
  const Case cases[] = {
      {"unchanged", manifest, signedBytes, 0},
      {"changed on the disk", manifest, changed, 605},
      {"replaced with its manifest by an unsigned program",
       ManifestOf(kExecutableName, unsignedBytes), unsignedBytes, 607},
      {"gone", manifest, {}, 602},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Publish(signedBytes);
    PlaceDownloaded(c.manifest, c.executable);
    if (c.executable.empty()) ::DeleteFileW(Local(kExecutableName).c_str());
    const size_t requestsBefore = server_.Requests().size();
    log_.Clear();

    DWORD code = 0;
    EXPECT_TRUE(Run(&code));

    EXPECT_EQ(0u, code);
    const bool fetched = c.failure != 0;
    EXPECT_EQ(fetched ? 2u : 0u, server_.Requests().size() - requestsBefore);
    EXPECT_EQ(fetched, log_.Contains(L"(" + ShortPath(ProgramFolder()) + Widen(kExecutableName) +
                                     L") failed its checks (" + std::to_wstring(c.failure) +
                                     L"): downloading it again."))
        << Narrow(log_.Text());
    EXPECT_EQ(signedBytes, ReadBytes(Local(kExecutableName)));
    EXPECT_EQ(manifest, Text(ReadBytes(ManifestPath())));
    EXPECT_TRUE(DownloadedFlagIsSet());
    EXPECT_EQ(1u, StartsThenCleanUp(1).size());
  }
}

// When the fresh download fails as well, the job fails with the download's
// code and leaves nothing: no files, item 56 cleared.
TEST_F(ServicePackJobTest, DownloadedExecutableThatFailsWithNothingOnTheServerLeavesNothing) {
  ASSERT_TRUE(server_.ready());
  const std::vector<unsigned char> signedBytes = signed_program::Bytes(Program::kSigned);
  std::vector<unsigned char> changed = signedBytes;
  changed[changed.size() / 2] ^= 0x01;
  PlaceDownloaded(ManifestOf(kExecutableName, signedBytes), changed);

  DWORD code = 0;
  EXPECT_FALSE(Run(&code));

  EXPECT_EQ(581u, code);
  EXPECT_EQ(1u, RequestsFor("capatch.ini"));
  EXPECT_FALSE(FileExists(ManifestPath()));
  EXPECT_FALSE(FileExists(Local(kExecutableName)));
  EXPECT_EQ(0u, DownloadedFlag());
  EXPECT_TRUE(StartsThenCleanUp(0).empty());
}

// What the launcher meets: the executable, held since its checks, cannot be
// opened for writing or deleted at the moment it starts; once the job is
// over, it can.
DWORD g_writeErrorAtStart = 0;
bool g_deletedAtStart = false;
BOOL StartLookingAtTheFile(LPCWSTR path, WORD showWindow, DWORD wait, DWORD timeout,
                           LPCWSTR parameters) {
  ScopedHandle writer(::CreateFileW(path, GENERIC_WRITE,
                                    FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr,
                                    OPEN_EXISTING, 0, nullptr));
  g_writeErrorAtStart = writer ? ERROR_SUCCESS : ::GetLastError();
  writer.reset();
  g_deletedAtStart = ::DeleteFileW(path) != FALSE;
  return agent_management::ExecFile(path, showWindow, wait, timeout, parameters);
}

TEST_F(ServicePackJobTest, ExecutableIsHeldUntilItHasStarted) {
  ASSERT_TRUE(server_.ready());
  for (bool downloaded : {false, true}) {
    SCOPED_TRACE(downloaded ? "earlier download" : "first run");
    const std::vector<unsigned char> signedBytes = signed_program::Bytes(Program::kSigned);
    Publish(signedBytes);
    if (downloaded) PlaceDownloaded(ManifestOf(kExecutableName, signedBytes), signedBytes);
    ScopedServicePackStartForTest start(StartLookingAtTheFile);
    g_writeErrorAtStart = 0;
    g_deletedAtStart = true;

    DWORD code = 0;
    EXPECT_TRUE(Run(&code));

    EXPECT_EQ(static_cast<DWORD>(ERROR_SHARING_VIOLATION), g_writeErrorAtStart);
    EXPECT_FALSE(g_deletedAtStart);
    const std::vector<test_double::Record> starts =
        test_double::WaitForRecords(Local(kExecutableName), 1);
    ASSERT_EQ(1u, starts.size());
    test_double::WaitForDouble(starts[0]);
    ScopedHandle writer(::CreateFileW(Local(kExecutableName).c_str(), GENERIC_WRITE,
                                      FILE_SHARE_READ, nullptr, OPEN_EXISTING, 0, nullptr));
    EXPECT_TRUE(writer.valid()) << "let go after the start: " << ::GetLastError();
    writer.reset();
    StartsThenCleanUp(1);
  }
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
