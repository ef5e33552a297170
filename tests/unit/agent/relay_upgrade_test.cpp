// The relay client's upgrade with its build download and launch replaced:
// the setup's command line, the guard around the job, the signature gate
// before the start and what each failure leaves.
#include "agent/relay_minor/relay_upgrade.h"

#include <optional>

#include <gtest/gtest.h>

#include <string>

#include "platform/module_path.h"
#include "platform/scoped_types.h"
#include "process/guard/guard_event.h"
#include "process/guard/guard_name.h"
#include "process/guard/single_instance.h"
#include "support/log_capture.h"
#include "support/signed_program.h"
#include "support/test_support.h"
#include "upgrade_test_support.h"

using namespace testing_support;
using namespace upgrade_test;
using signed_program::Program;

namespace {

// Has no trailing slash, so the build download's first URL is expected as this plus "/"; kMirror
// already ends in one and is expected unchanged.
const wchar_t kServer[] = L"http://relay.test/build";
const wchar_t kMirror[] = L"http://mirror.test/build/";

// BuildRelaySetupCommand appends " /silent" to the setup path and wraps the path in double quotes
// only when it holds a blank, so a short 8.3 path such as PROGRA~1 stays bare.
TEST(RelaySetupCommandTest, PathIsQuotedExactlyWhenItHoldsABlank) {
  struct Case {
    const wchar_t* path;
    const wchar_t* command;
  };
  const Case cases[] = {
      {L"C:\\PROGRA~1\\CLAGNT\\rpsetup.exe", L"C:\\PROGRA~1\\CLAGNT\\rpsetup.exe /silent"},
      {L"C:\\Program Files\\CLAGNT\\rpsetup.exe",
       L"\"C:\\Program Files\\CLAGNT\\rpsetup.exe\" /silent"},
      // A blank in the file name splits the path as well as one in the folder.
      {L"C:\\CLAGNT\\relay setup.exe", L"\"C:\\CLAGNT\\relay setup.exe\" /silent"},
  };
  for (const Case& c : cases) {
    wchar_t command[MAX_PATH] = {};
    ASSERT_TRUE(BuildRelaySetupCommand(c.path, command, MAX_PATH));
    EXPECT_STREQ(command, c.command);
  }
}

// A refusal also empties the buffer, so "old" never survives and no partial command is left.
// "C:\CLAGNT\rpsetup.exe" is 21 characters; with " /silent" (8) and the terminator it needs 30,
// which is more than the 20 offered.
TEST(RelaySetupCommandTest, CommandThatDoesNotFitIsRefusedNotCut) {
  wchar_t command[20] = L"old";
  EXPECT_FALSE(BuildRelaySetupCommand(L"C:\\CLAGNT\\rpsetup.exe", command, 20));
  EXPECT_STREQ(command, L"");
  // Exactly fitting: 12 characters, " /silent" and the terminator.
  EXPECT_TRUE(BuildRelaySetupCommand(L"C:\\rpset.exe", command, 21));
  EXPECT_STREQ(command, L"C:\\rpset.exe /silent");
}

// Each test has a guard name of its own.
class RelayUpgradeTest : public ::testing::Test {
 protected:
  // The process id keeps concurrent test programs apart and the counter keeps tests in one process
  // apart. The job uses this name for its guard, which is why a test that creates an event under
  // guardName_ can block it.
  void SetUp() override {
    guardName_ = L"vexatest_relay_" + std::to_wstring(::GetCurrentProcessId()) + L"_" +
                 std::to_wstring(++counter_);
    guard_.emplace(guardName_.c_str());
  }
  // The guard goes first, then any setup file a test downloaded under either name is removed from
  // the program folder.
  void TearDown() override {
    guard_.reset();
    for (const wchar_t* name : {L"rpsetup.exe", L"relay setup.exe"}) {
      ::DeleteFileW((ProgramFolder() + name).c_str());
    }
  }

  // The folder GetModulePath reports; the job is expected to place rpsetup.exe directly in it and
  // launch it from there.
  static std::wstring ShortProgramFolder() {
    wchar_t folder[MAX_PATH] = {};
    EXPECT_TRUE(GetModulePath(folder));
    return folder;
  }

  FakeCalls calls_;
  std::wstring guardName_;
  std::optional<ScopedGuardEventNameForTest> guard_;
  // Shared by all tests and never reset, so each SetUp gets a new number.
  static int counter_;
};
int RelayUpgradeTest::counter_ = 0;

TEST_F(RelayUpgradeTest, BuildIsFetchedUnderTheGuardAndItsSetupStartedSilently) {
  // Runs while the fake build download is in progress, which is the only point at which the job
  // must still hold its guard.
  Fake().duringBuild = [] {
    EXPECT_TRUE(IsAlreadyRunning(GuardEventName())) << "the guard is held during the download";
  };
  DWORD code = 0;

  ASSERT_TRUE(UpgradeRpClient(kServer, kMirror, &code));

  EXPECT_EQ(code, 101u) << "the build download's own success code";
  ASSERT_EQ(Fake().builds.size(), 1u);
  EXPECT_EQ(Fake().builds[0].firstUrl, std::wstring(kServer) + L"/");
  EXPECT_EQ(Fake().builds[0].secondUrl, kMirror);
  EXPECT_EQ(Fake().builds[0].clientAgent, TRUE);
  ASSERT_EQ(Fake().execs.size(), 1u);
  const ExecCall& run = Fake().execs[0];
  const std::wstring setup = ShortProgramFolder() + L"rpsetup.exe";
  EXPECT_EQ(run.path, setup);
  wchar_t command[MAX_PATH] = {};
  // The expected parameters come from the same builder, so this test stays valid if the program
  // folder contains a blank.
  ASSERT_TRUE(BuildRelaySetupCommand(setup.c_str(), command, MAX_PATH));
  EXPECT_EQ(run.parameters, command);
  EXPECT_EQ(run.wait, 0u) << "the setup is not waited for";
  EXPECT_FALSE(IsAlreadyRunning(GuardEventName())) << "the guard is gone afterwards";
}

TEST_F(RelayUpgradeTest, MissingOrOverlongUrlsStopBeforeAnythingElse) {
  // The prefix is 18 characters, so the URL is 260 long, the value of MAX_PATH. It is refused
  // whether it is given as the first URL or as the second.
  const std::wstring longUrl = L"http://relay.test/" + std::wstring(242, L'u');  // 260
  ASSERT_EQ(longUrl.size(), 260u);
  struct Case {
    const wchar_t* url1;
    const wchar_t* url2;
  };
  const Case cases[] = {{nullptr, kMirror},
                        {kServer, nullptr},
                        {longUrl.c_str(), kMirror},
                        {kServer, longUrl.c_str()}};
  for (const Case& c : cases) {
    // Sentinel: if it survives, the early exit did not write the out-parameter.
    DWORD code = 12345;
    EXPECT_FALSE(UpgradeRpClient(c.url1, c.url2, &code));
    EXPECT_EQ(code, 12345u) << "no code is set";
  }
  EXPECT_TRUE(Fake().builds.empty());
}

TEST_F(RelayUpgradeTest, AnotherInstallationHoldingTheGuardStopsTheJob) {
  // Holding the event under the same name before the call makes the job see another instance, so
  // it returns before any download.
  ScopedGuardEvent other;  // as the other installation makes it
  ASSERT_TRUE(other.Create(guardName_.c_str()));
  DWORD code = 12345;

  EXPECT_FALSE(UpgradeRpClient(kServer, kMirror, &code));

  EXPECT_EQ(code, 12345u);
  EXPECT_TRUE(Fake().builds.empty());
}

TEST_F(RelayUpgradeTest, FailedDownloadOrRefusedOrFailedStartReleasesTheGuard) {
  struct Case {
    const char* name;
    BOOL buildResult;
    DWORD buildCode;
    const wchar_t* buildName;
    BOOL execResult;
    size_t execs;
  };
  // A failed download passes its own code (525) through. A setup that fails to start keeps the
  // download's 101 after one launch attempt. A build name carrying a path component is refused
  // before any launch.
  const Case cases[] = {
      {"download failed", FALSE, 525, L"rpsetup.exe", TRUE, 0},
      {"setup not started", TRUE, 101, L"rpsetup.exe", FALSE, 1},
      {"setup name with a path", TRUE, 101, L"..\\rpsetup.exe", TRUE, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // Fresh fake state per case, so execs recorded by an earlier case are not counted.
    Fake() = FakeSystem();
    Fake().buildResult = c.buildResult;
    Fake().buildName = c.buildName;
    Fake().buildCode = c.buildCode;
    Fake().execResult = c.execResult;
    DWORD code = 0;

    EXPECT_FALSE(UpgradeRpClient(kServer, kMirror, &code));

    EXPECT_EQ(code, c.buildCode);
    EXPECT_EQ(Fake().execs.size(), c.execs);
    EXPECT_FALSE(IsAlreadyRunning(GuardEventName()));
  }
}

TEST_F(RelayUpgradeTest, WorkFolderIsHandedOverOnlyWhenBothEntryPointsExist) {
  struct Case {
    const wchar_t* variant;
    std::vector<std::string> calls;
  };
  // The variant decides which of the two entry points the recording library exports. Setupdatepath
  // and then CleanDownTemp are called only when both exist; with only one, neither is called and
  // the upgrade still succeeds.
  const Case cases[] = {
      {L"both", {"Setupdatepath", "CleanDownTemp"}},
      {L"setupdatepath", {}},
      {L"cleandowntemp", {}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(Narrow(c.variant));
    RecordingWirenet wirenet(c.variant);
    ASSERT_TRUE(wirenet.copied());
    DWORD code = 0;

    ASSERT_TRUE(UpgradeRpClient(kServer, kMirror, &code));

    EXPECT_EQ(wirenet.Calls(), c.calls);
  }
}

// The setup passes the signature gate before it starts and stays held until
// the launcher has returned. One the gate refuses is handled as a build that
// fails its check: deleted, the download's work folder cleaned, the
// download's code (101) left as it is, nothing started. Audit mode only logs.
TEST_F(RelayUpgradeTest, SetupTheGateRefusesIsDeletedAndNotStarted) {
  struct Case {
    const char* name;
    Program program;
    bool audit;
    const wchar_t* trustOnly;  // null: any valid signature
    const wchar_t* logged;     // after "(<setup path>) "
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
    Fake() = FakeSystem();
    // The bytes the fake download writes as the setup file, so the real signature gate judges
    // them.
    Fake().buildBytes = signed_program::Bytes(c.program);
    // Scoped per case, so an audit or trust-only setting never leaks into the next case.
    signed_program::TestSignaturePolicy policy;
    if (c.audit) {
      ASSERT_TRUE(policy.Audit());
    }
    if (c.trustOnly != nullptr) {
      ASSERT_TRUE(policy.TrustOnly(c.trustOnly));
    }
    TempFolder logFolder;
    LogCapture log(logFolder);
    RecordingWirenet wirenet(L"both");
    ASSERT_TRUE(wirenet.copied());
    DWORD code = 0;

    EXPECT_EQ(c.runs, UpgradeRpClient(kServer, kMirror, &code));

    const std::wstring setup = ShortProgramFolder() + L"rpsetup.exe";
    // In audit mode every verdict line carries this prefix.
    const std::wstring prefix = c.audit ? L"Audit mode: (" : L"(";
    EXPECT_TRUE(log.Contains(prefix + setup + L") " + c.logged)) << Narrow(log.Text());
    EXPECT_EQ(code, 101u);
    // A refused setup is deleted from the disk; one that ran is still on the disk.
    EXPECT_EQ(c.runs, FileExists(setup));
    // The work-folder calls happen in the same order whether or not the gate refuses.
    EXPECT_EQ((std::vector<std::string>{"Setupdatepath", "CleanDownTemp"}), wirenet.Calls());
    ASSERT_EQ(Fake().execs.size(), c.runs ? 1u : 0u);
    if (c.runs) {
      // The fake launcher's write attempt failed with a sharing violation, which shows the file
      // was held open against writers at the moment of the start.
      EXPECT_EQ(Fake().execs[0].writeError, static_cast<DWORD>(ERROR_SHARING_VIOLATION))
          << "held at the moment of the start";
      HANDLE writer =
          ::CreateFileW(setup.c_str(), GENERIC_WRITE, 0, nullptr, OPEN_EXISTING, 0, nullptr);
      EXPECT_NE(writer, INVALID_HANDLE_VALUE) << "let go once started";
      if (writer != INVALID_HANDLE_VALUE) ::CloseHandle(writer);
    }
    // The guard is released on every path, refused or run.
    EXPECT_FALSE(IsAlreadyRunning(GuardEventName()));
    ::DeleteFileW(setup.c_str());
  }
}

}  // namespace
