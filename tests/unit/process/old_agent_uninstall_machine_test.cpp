// Removing an older client agent: its uninstaller (the test double as
// aguninst.exe) started with the uninstall authorization on its command line,
// which never reaches the log.
#include "process/agents/old_agent_uninstall.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "process/launch/ps_exec_file.h"
#include "support/log_capture.h"
#include "support/test_double.h"
#include "test_service.h"
#include "vexamisc.h"

using namespace process_test;
using namespace test_double;
using testing_support::LogCapture;
using testing_support::Narrow;
using testing_support::ProgramFolder;
using testing_support::TempFolder;

namespace {

// The password details written into the old agent's store by SetDetails and fed again to
// ExpectedAuthorization, so both must use this same text for the expected command line to match.
const wchar_t kDetails[] = L"details of the old agent's uninstall password";
// The machine text the authorization is derived from when agent.ini holds no avdata value; the
// avData case derives it from kAvData instead.
const wchar_t kMac[] = L"00-1A-2B-3C-4D-5E";
const wchar_t kAvData[] = L"AV-7731-2209";
// The client GUID written into the old agent's folder and passed to the key derivation and to both
// cipher calls, tying the expected authorization to this client.
const wchar_t kGuid[] = L"{6F9619FF-8B86-D011-B42D-00C04FC964FF}";

// For example, "agent.ini" becomes ProgramFolder() + "config\\agent.ini".
std::wstring OwnIni(const wchar_t* name) { return ProgramFolder() + L"config\\" + name; }

// The program folder's settings of the stand-ins, removed on leaving.
class OwnSettings {
 public:
  // Every test starts from a masterseed and a mac; cases that need avdata, or no mac, change
  // agent.ini afterwards through Set.
  OwnSettings() {
    Set(L"agent.ini", L"UNINSTALL", L"masterseed", L"0F1E2D3C4B5A69788796A5B4C3D2E1F0");
    Set(L"agent.ini", L"MACHINE", L"mac", kMac);
  }
  // Both files are deleted, including prodver.ini, which only the driver test writes, so no case
  // inherits another's settings.
  ~OwnSettings() {
    ::DeleteFileW(OwnIni(L"agent.ini").c_str());
    ::DeleteFileW(OwnIni(L"prodver.ini").c_str());
  }
  // Copying is refused so that exactly one object deletes the files.
  OwnSettings(const OwnSettings&) = delete;
  OwnSettings& operator=(const OwnSettings&) = delete;

  // A nullptr value makes WritePrivateProfileStringW delete the key; the no-machine-text case uses
  // this to remove mac.
  static void Set(const wchar_t* file, const wchar_t* section, const wchar_t* key,
                  const wchar_t* value) {
    ::WritePrivateProfileStringW(section, key, value, OwnIni(file).c_str());
  }
};

// An installed old agent: a folder with blanks holding aguninst.exe (the test
// double) and its config\ state, registered under App Paths.
class OldAgent {
 public:
  // padding lengthens the folder's name.
  OldAgent(const TempFolder& temp, const wchar_t* exeName, bool encryptedGuid,
           const std::wstring& padding = std::wstring())
      : folder_(temp.path() + L"Old Agent " + exeName + padding + L"\\"), entry_(exeName, folder_) {
    ::CreateDirectoryW(folder_.c_str(), nullptr);
    ::CreateDirectoryW((folder_ + L"config").c_str(), nullptr);
    // The double is installed under the name the uninstall code starts, and its path is kept so
    // the records of its starts can be read.
    uninstaller_ = InstallDouble(folder_, L"aguninst.exe");
    // The GUID is written encrypted (1) or plain (0) as the case asks; only the third start case
    // uses the encrypted form.
    WriteClientGUIDToPath(folder_.c_str(), kGuid, encryptedGuid ? 1 : 0);
  }

  // Returns false if the store cannot be opened or the write fails; the store is closed either way
  // once opened.
  bool SetDetails(const wchar_t* details) {
    HAGENTSTORE store = nullptr;
    if (!CLOpenDatabaseWithPath(&store, (folder_ + L"config\\").c_str())) return false;
    // The size counts the terminating null: the 45 characters of kDetails plus one, times two
    // bytes, gives 92.
    bool ok = CLSetDataByType(store, 2, CL_DATA_CATEGORY,
                              static_cast<DWORD>((std::wcslen(details) + 1) * sizeof(wchar_t)),
                              details) != 0;
    CLCloseDatabase(store);
    return ok;
  }

  // What the uninstaller checks: the machine text and the password details,
  // each run through the agent support library for this client.
  static std::wstring ExpectedAuthorization(const wchar_t* machine) {
    // keySize goes in as the buffer's capacity and comes back as the derived key's length, which
    // both cipher calls then use.
    BYTE key[MAX_PATH] = {};
    DWORD keySize = MAX_PATH;
    wchar_t first[MAX_PATH] = {};
    wchar_t second[MAX_PATH] = {};
    if (!DeriveMasterKey(machine, kGuid, key, &keySize) ||
        !GenerateCipher(machine, kGuid, key, keySize, first, MAX_PATH, 1) ||
        !GenerateCipher(kDetails, kGuid, key, keySize, second, MAX_PATH, 0)) {
      return L"<none>";
    }
    // The machine cipher comes first and the details cipher second, in the order the first start's
    // command line carries them.
    return std::wstring(first) + second;
  }

  bool registered() const { return entry_.created(); }
  const std::wstring& uninstaller() const { return uninstaller_; }
  // Waits for count start records and then for each run of the double to end, so the records are
  // complete before they are checked and the folder is removed.
  std::vector<Record> Starts(size_t count) const {
    std::vector<Record> records = WaitForRecords(uninstaller_, count);
    for (const Record& record : records) WaitForDouble(record);
    return records;
  }

 private:
  std::wstring folder_;
  // Declared after folder_ because its initializer reads folder_; members are constructed in
  // declaration order.
  AppPathsEntry entry_;
  std::wstring uninstaller_;
};

// No piece of the authorization of 16 characters or more is in the log.
void ExpectNotLogged(const LogCapture& log, const std::wstring& authorization) {
  // An empty log would let every search below pass, so it fails the test instead.
  const std::wstring text = log.Text();
  ASSERT_FALSE(text.empty());
  // Windows of 16 characters step by 8 and overlap: a 128-character authorization gives starts 0,
  // 8, …, 112, which is 15 windows. Any leaked run of 23 or more characters contains one whole
  // window.
  for (size_t at = 0; at + 16 <= authorization.size(); at += 8) {
    EXPECT_EQ(std::wstring::npos, text.find(authorization.substr(at, 16))) << "at " << at;
  }
}

}  // namespace

TEST(OldAgentUninstall, StartsTheUninstallerWithTheAuthorizationThatNeverReachesTheLog) {
  struct Case {
    const wchar_t* exeName;
    AgentVersion current;
    bool encryptedGuid;
    bool avData;
    BYTE mode;
    // The trailing blank is expected because the authorization is appended directly after these
    // parameters.
    const char* parameters;
    const wchar_t* guidLine;
  };
  const Case kCases[] = {
      {L"vexasrvc706.exe", {7, 60}, false, false, 0, "/silent corvane ", L"Called for TDM"},
      {L"vexasrvc706.exe", {7, 60}, false, true, 2, "/silent corvane ", L"Called for TDM"},
      {L"vexasrvc1001.exe", {10, 2}, true, false, 1, "/silent withoutcvav ", L"Called for HXM"},
  };
  for (const Case& test : kCases) {
    SCOPED_TRACE(Narrow(test.exeName) + " mode " + std::to_string(test.mode));
    TempFolder temp;
    OwnSettings settings;
    // Set before the authorization is computed; when avdata is present, it replaces the mac as the
    // machine text.
    if (test.avData) OwnSettings::Set(L"agent.ini", L"MACHINE", L"avdata", kAvData);
    OldAgent agent(temp, test.exeName, test.encryptedGuid);
    ASSERT_TRUE(agent.registered());
    ASSERT_TRUE(agent.SetDetails(kDetails));
    const std::wstring authorization =
        OldAgent::ExpectedAuthorization(test.avData ? kAvData : kMac);
    ASSERT_EQ(128u, authorization.size());
    // The capture starts after setup, so only the uninstall's own log lines are searched.
    LogCapture log(temp);

    EXPECT_TRUE(UninstallOldClientAgent(&test.current, test.mode));

    // The path has blanks: both command lines quote it.
    const std::string quoted = "\"" + Narrow(agent.uninstaller()) + "\" ";
    // The first start carries the authorization; the backup start has the same path and parameters
    // without it. Both are awaited.
    std::vector<Record> starts = agent.Starts(2);
    ASSERT_EQ(2u, starts.size());
    EXPECT_EQ(quoted + test.parameters + Narrow(authorization), starts[0]["commandline"]);
    EXPECT_EQ(quoted + test.parameters, starts[1]["commandline"]) << "backup start";
    EXPECT_EQ("0", starts[0]["showwindow"]);
    EXPECT_EQ("0", starts[1]["showwindow"]);

    ExpectNotLogged(log, authorization);
    // The logged ExecFile line shows the parameters without the authorization.
    EXPECT_TRUE(log.Contains(L"Calling ExecFile() with path(" + agent.uninstaller() + L") param(" +
                             testing_support::Widen(test.parameters) + L")"));
    EXPECT_TRUE(log.Contains(test.guidLine));
  }
}

// The wait is for the uninstaller this program started, on its handle: a
// program of the same name that anyone started elsewhere, and that runs on,
// holds nothing up.
TEST(OldAgentUninstall, WaitsForTheUninstallerItStartedNotAProgramOfThatNameElsewhere) {
  const AgentVersion current = {7, 60};
  TempFolder temp;
  OwnSettings settings;
  OldAgent agent(temp, L"vexasrvc706.exe", false);
  ASSERT_TRUE(agent.registered());
  ASSERT_TRUE(agent.SetDetails(kDetails));
  ::CreateDirectoryW((temp.path() + L"elsewhere").c_str(), nullptr);
  const std::wstring impostor = InstallDouble(temp.path() + L"elsewhere\\", L"aguninst.exe");
  // The impostor sleeps 60 seconds; it is started directly and its first record is awaited, so it
  // is running before the uninstall begins.
  SetSleep(impostor, 60000);
  HANDLE running = nullptr;
  ASSERT_TRUE(PsExecFileEx(impostor.c_str(), nullptr, 0, FALSE, nullptr, nullptr, &running));
  WaitForRecords(impostor, 1);
  // The one-second sleep gives the wait on the real uninstaller something to wait for.
  SetSleep(agent.uninstaller(), 1000);  // the real one takes a moment
  LogCapture log(temp);

  const DWORD started = ::GetTickCount();
  EXPECT_TRUE(UninstallOldClientAgent(&current, 0));
  // Unsigned DWORD subtraction stays correct across a GetTickCount wraparound.
  const DWORD took = ::GetTickCount() - started;

  // Still running afterwards: the uninstall neither waited for the impostor nor ended it.
  EXPECT_EQ(static_cast<DWORD>(WAIT_TIMEOUT), ::WaitForSingleObject(running, 0));
  ::TerminateProcess(running, 0);
  ::WaitForSingleObject(running, 5000);
  ::CloseHandle(running);
  // Well under the impostor's 60-second sleep, so a wait on it would fail here.
  EXPECT_LT(took, 30000u);
  EXPECT_EQ(2u, agent.Starts(2).size());
  EXPECT_TRUE(log.Contains(L"Process (aguninst.exe) exits. Wait successful."));
}

// A backup start whose command line does not fit starts nothing and says so,
// rather than taking the missing start for a finished uninstallation.
TEST(OldAgentUninstall, BackupStartThatDoesNotFitIsLoggedAsNotStarted) {
  const AgentVersion current = {7, 60};
  TempFolder temp;
  OwnSettings settings;
  // An uninstaller path of 250 characters: the first start (512 characters)
  // fits, the backup start (260) does not.
  const size_t base = temp.path().size() + std::wcslen(L"Old Agent vexasrvc706.exe\\aguninst.exe");
  // Keeps 250 - base from wrapping around as a size_t.
  ASSERT_LT(base, 250u);
  OldAgent agent(temp, L"vexasrvc706.exe", false, std::wstring(250 - base, L'x'));
  // Quoted with a blank, the path takes 253 characters. With "/silent corvane " that is 269, over
  // 260; with the 128-character authorization it is 397, under 512.
  ASSERT_EQ(250u, agent.uninstaller().size());
  ASSERT_TRUE(agent.registered());
  ASSERT_TRUE(agent.SetDetails(kDetails));
  LogCapture log(temp);

  EXPECT_TRUE(UninstallOldClientAgent(&current, 0));

  EXPECT_EQ(1u, agent.Starts(1).size());
  ::Sleep(200);
  EXPECT_EQ(1u, ReadRecords(agent.uninstaller()).size()) << "no backup start";
  EXPECT_TRUE(log.Contains(L"Command line does not fit 260 characters."));
  EXPECT_FALSE(log.Contains(L"Means uninstllaation succesful"));
}

// Whatever stands in the way of the authorization or of a known version
// starts nothing.
TEST(OldAgentUninstall, NothingStartsWithoutAuthorizationOrKnownVersion) {
  const AgentVersion current = {7, 60};
  struct Case {
    const char* name;
    const wchar_t* exeName;
    bool details;
    bool mac;
    const wchar_t* line;
  };
  const Case kCases[] = {
      {"no password details", L"vexasrvc706.exe", false, true, L"AIPreInstGetUninstPwdDetails"},
      {"no machine text", L"vexasrvc706.exe", true, false,
       L"Unable to get backup method ... hence returning"},
      {"7.7 is no known version", L"vexasrvc707.exe", true, true, L"No old version found."},
  };
  for (const Case& test : kCases) {
    SCOPED_TRACE(test.name);
    TempFolder temp;
    OwnSettings settings;
    // Removes mac, so no machine text is found.
    if (!test.mac) OwnSettings::Set(L"agent.ini", L"MACHINE", L"mac", nullptr);
    OldAgent agent(temp, test.exeName, false);
    ASSERT_TRUE(agent.registered());
    if (test.details) ASSERT_TRUE(agent.SetDetails(kDetails));
    LogCapture log(temp);

    EXPECT_FALSE(UninstallOldClientAgent(&current, 0));
    EXPECT_TRUE(log.Contains(test.line));
    ::Sleep(200);
    EXPECT_TRUE(ReadRecords(agent.uninstaller()).empty());
  }
  // A fresh folder with no OldAgent and no OwnSettings, so no older agent is installed at all.
  TempFolder temp;
  LogCapture log(temp);
  EXPECT_FALSE(UninstallOldClientAgent(&current, 0)) << "no older agent at all";
  EXPECT_TRUE(log.Contains(L"IsOldClientAgentInstalled() Failed with error("));
}

TEST(OldAgentUninstall, DriverStopsAndUninstallsTheAgentOlderThanTheCurrentOne) {
  TempFolder temp;
  OwnSettings settings;
  // Points rootdir at the temp folder, where the old agent is installed.
  OwnSettings::Set(L"agent.ini", L"FOLDERS", L"rootdir", temp.path().c_str());
  OldAgent agent(temp, L"vexasrvc706.exe", false);
  ASSERT_TRUE(agent.registered());
  ASSERT_TRUE(agent.SetDetails(kDetails));
  // A running stub service, so the test can see it stopped and disabled after a successful
  // uninstall.
  TestService service(L"Client Agent 7.6");
  ASSERT_TRUE(service.created());
  ASSERT_TRUE(service.Start());
  LogCapture log(temp);

  // No prodver.ini exists yet, so the version read fails and the service is left running.
  EXPECT_FALSE(UninstallOldClientIfExits(0)) << "no agent version";
  EXPECT_TRUE(log.Contains(L"GetProductVersion failed"));
  EXPECT_EQ(static_cast<DWORD>(SERVICE_RUNNING), service.State());

  OwnSettings::Set(L"prodver.ini", L"AGENT", L"version", L"7.6");
  // Per these expectations, version text "7.6" finds no older agent, while "7.60" finds the 7.6
  // agent as older.
  EXPECT_TRUE(UninstallOldClientIfExits(0)) << "the current agent is no older agent";
  EXPECT_TRUE(log.Contains(L"Old client not found"));

  OwnSettings::Set(L"prodver.ini", L"AGENT", L"version", L"7.60");
  EXPECT_TRUE(UninstallOldClientIfExits(0));
  EXPECT_TRUE(log.Contains(L"Old client version (7.6) found."));
  // After success, the service is stopped, its start type is disabled, and the uninstaller has
  // been started twice.
  EXPECT_EQ(static_cast<DWORD>(SERVICE_STOPPED), service.State());
  DWORD startType = 0;
  std::wstring binaryPath;
  ASSERT_TRUE(service.ReadConfig(&startType, &binaryPath));
  EXPECT_EQ(static_cast<DWORD>(SERVICE_DISABLED), startType);
  EXPECT_EQ(2u, agent.Starts(2).size());
}
