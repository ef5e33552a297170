// The user-session launchers, driven through their seam: the session list,
// the user's token, its linked token, the environment block and the Windows
// 2000 shell lookup are faked where Wine cannot provide them; token, process
// and environment calls stay real and every launch starts a real child.
#include <gtest/gtest.h>

#include <cstring>
#include <set>
#include <string>
#include <vector>

#include "process/launch/process_id_lookup.h"
#include "process/launch/ps_exec_file.h"
#include "process/session/active_session.h"
#include "process/session/logged_user_launch.h"
#include "process/session/shared_user_launch.h"
#include "process/session/user_admin.h"
#include "process/session/user_session_api.h"
#include "support/log_capture.h"
#include "support/test_double.h"
#include "support/test_support.h"

using namespace test_double;
using testing_support::LogCapture;
using testing_support::Narrow;
using testing_support::TempFolder;

namespace {

// What the faked TokenLinkedToken query answers: kNone fails with ERROR_NO_SUCH_LOGON_SESSION,
// kAdmin hands back this process's own token, and kNotAdmin hands back a copy with Administrators
// made deny-only.
enum class Linked { kNone, kAdmin, kNotAdmin };

// One entry of the fake session list, which FakeEnumerateSessions copies into a WTS_SESSION_INFOW
// in the listed order.
struct Session {
  DWORD id;
  const wchar_t* name;
  WTS_CONNECTSTATE_CLASS state;
};

// What the fake system answers, and what the launchers asked of it.
struct FakeSystem {
  // Answers.
  bool fakeSessions = true;
  // When false, FakeResolve hands out the real functions, so userToken, linkedToken and
  // linkedAsked keep their defaults.
  bool fakeTokens = true;  // false: the real WTSQueryUserToken and token queries
  // Listed in order; the launchers choose among the active ones by position, the first or the
  // last.
  std::vector<Session> sessions;
  // FakeQueryUserToken still records the session and then fails with ERROR_NO_TOKEN, which the
  // logs show as error(1008).
  bool queryTokenFails = false;
  Linked linked = Linked::kNone;
  // FakeCreateEnvironmentBlock then fails with ERROR_ACCESS_DENIED instead of calling the real
  // function.
  bool environmentFails = false;
  bool windows2000 = false;
  bool onlyOwnProcess = false;  // EnumProcesses lists this process alone
  // File names FakeLoadSystemLibrary refuses with ERROR_MOD_NOT_FOUND; they are matched exactly as
  // passed, letter case included.
  std::set<std::wstring> missingLibraries;

  // Observations.
  std::set<std::string> resolved;
  // The last session id given to FakeQueryUserToken; the 0xFFFFFFFF default means no token was
  // asked for.
  DWORD sessionQueried = 0xFFFFFFFF;
  // The handle FakeQueryUserToken gave out, compared with primarySource to prove the launch used
  // the user's token itself.
  HANDLE userToken = nullptr;
  HANDLE linkedToken = nullptr;
  bool linkedAsked = false;  // TokenLinkedToken was asked for
  // The token last duplicated as TokenPrimary; impersonation duplicates are not recorded.
  HANDLE primarySource = nullptr;
  // Set from the result of the real CreateProcessAsUserW, so a failed real launch also reads
  // false.
  bool launched = false;
  DWORD creationFlags = 0;
  bool nullEnvironment = false;
  std::wstring desktop;

  // Real functions behind the fakes.
  WTSQueryUserTokenFn realQueryUserToken = nullptr;
  GetTokenInformationFn realGetTokenInformation = nullptr;
  DuplicateTokenExFn realDuplicateTokenEx = nullptr;
  CreateEnvironmentBlockFn realCreateEnvironmentBlock = nullptr;
  CreateProcessAsUserWFn realCreateProcessAsUserW = nullptr;
};

// The WINAPI fakes take no context argument, so they reach the running fixture's fake_ through
// this pointer. The fixture sets it in its constructor and clears it in its destructor.
FakeSystem* g_fake = nullptr;
// Backing store for the array FakeEnumerateSessions hands out. It stays valid until the next
// enumeration, which is why FakeFreeMemory does nothing.
std::vector<WTS_SESSION_INFOW> g_sessionList;

// Opens a new handle on each call, so each fake hands out its own handle that the launcher may
// close. The handle stays nullptr if the open fails.
HANDLE OwnToken() {
  HANDLE token = nullptr;
  ::OpenProcessToken(::GetCurrentProcess(), TOKEN_ALL_ACCESS, &token);
  return token;
}

// This process's token with Administrators made deny-only.
HANDLE NonAdminToken() {
  // The restricted copy is built from own, which is then closed; the caller owns the returned
  // handle.
  HANDLE own = OwnToken();
  SID_IDENTIFIER_AUTHORITY ntAuthority = SECURITY_NT_AUTHORITY;
  PSID administrators = nullptr;
  ::AllocateAndInitializeSid(&ntAuthority, 2, SECURITY_BUILTIN_DOMAIN_RID, DOMAIN_ALIAS_RID_ADMINS,
                             0, 0, 0, 0, 0, 0, &administrators);
  // Passed as the single SID to disable, this keeps Administrators in the copy, but only as
  // deny-only.
  SID_AND_ATTRIBUTES deny = {administrators, 0};
  HANDLE restricted = nullptr;
  ::CreateRestrictedToken(own, 0, 1, &deny, 0, nullptr, 0, nullptr, &restricted);
  ::FreeSid(administrators);
  ::CloseHandle(own);
  return restricted;
}

// The list is rebuilt from g_fake->sessions on every call, ignoring the server, reserved and
// version arguments. The call always succeeds, and an empty list gives a null array with a count
// of 0.
BOOL WINAPI FakeEnumerateSessions(HANDLE, DWORD, DWORD, PWTS_SESSION_INFOW* sessions,
                                  DWORD* count) {
  g_sessionList.clear();
  for (const Session& s : g_fake->sessions) {
    WTS_SESSION_INFOW info = {};
    info.SessionId = s.id;
    // The names are string literals and must not be written through, whatever the field's type
    // says.
    info.pWinStationName = const_cast<LPWSTR>(s.name);
    info.State = s.state;
    g_sessionList.push_back(info);
  }
  *sessions = g_sessionList.empty() ? nullptr : g_sessionList.data();
  *count = static_cast<DWORD>(g_sessionList.size());
  return TRUE;
}

// The memory belongs to g_sessionList, so there is nothing to free.
void WINAPI FakeFreeMemory(PVOID) {}

BOOL WINAPI FakeQueryUserToken(ULONG sessionId, PHANDLE token) {
  // The session is recorded before the failure check, so the "no user logged on" case can still
  // show that session 1 was chosen.
  g_fake->sessionQueried = sessionId;
  if (g_fake->queryTokenFails) {
    ::SetLastError(ERROR_NO_TOKEN);
    return FALSE;
  }
  *token = OwnToken();
  g_fake->userToken = *token;
  return TRUE;
}

BOOL WINAPI FakeGetTokenInformation(HANDLE token, TOKEN_INFORMATION_CLASS infoClass, LPVOID info,
                                    DWORD length, PDWORD returned) {
  // Only the linked-token query is faked; every other class goes to the real function.
  if (infoClass != TokenLinkedToken) {
    return g_fake->realGetTokenInformation(token, infoClass, info, length, returned);
  }
  // Set before any outcome, so even a failing query counts as being asked.
  g_fake->linkedAsked = true;
  if (g_fake->linked == Linked::kNone) {
    ::SetLastError(ERROR_NO_SUCH_LOGON_SESSION);
    return FALSE;
  }
  // The tests expect linkedToken to stay nullptr, so this branch being reached in a launch shows
  // up as a failure.
  HANDLE linked = g_fake->linked == Linked::kAdmin ? OwnToken() : NonAdminToken();
  static_cast<TOKEN_LINKED_TOKEN*>(info)->LinkedToken = linked;
  *returned = sizeof(TOKEN_LINKED_TOKEN);
  g_fake->linkedToken = linked;
  return TRUE;
}

BOOL WINAPI FakeDuplicateTokenEx(HANDLE token, DWORD access, LPSECURITY_ATTRIBUTES attributes,
                                 SECURITY_IMPERSONATION_LEVEL level, TOKEN_TYPE type,
                                 PHANDLE duplicate) {
  // The call is only observed; every duplication still goes to the real function.
  if (type == TokenPrimary) g_fake->primarySource = token;
  return g_fake->realDuplicateTokenEx(token, access, attributes, level, type, duplicate);
}

BOOL WINAPI FakeCreateEnvironmentBlock(LPVOID* environment, HANDLE token, BOOL inherit) {
  if (g_fake->environmentFails) {
    ::SetLastError(ERROR_ACCESS_DENIED);
    return FALSE;
  }
  return g_fake->realCreateEnvironmentBlock(environment, token, inherit);
}

// The flags, whether the environment is null, and the desktop are captured before forwarding. A
// null lpDesktop is recorded as an empty string.
BOOL WINAPI FakeCreateProcessAsUser(HANDLE token, LPCWSTR application, LPWSTR commandLine,
                                    LPSECURITY_ATTRIBUTES processAttributes,
                                    LPSECURITY_ATTRIBUTES threadAttributes, BOOL inherit,
                                    DWORD flags, LPVOID environment, LPCWSTR folder,
                                    LPSTARTUPINFOW startup, LPPROCESS_INFORMATION process) {
  g_fake->creationFlags = flags;
  g_fake->nullEnvironment = environment == nullptr;
  g_fake->desktop = startup->lpDesktop != nullptr ? startup->lpDesktop : L"";
  BOOL created = g_fake->realCreateProcessAsUserW(token, application, commandLine,
                                                  processAttributes, threadAttributes, inherit,
                                                  flags, environment, folder, startup, process);
  g_fake->launched = created != FALSE;
  return created;
}

// Reports exactly one id, this test process, so a lookup by name can match nothing but this test
// executable.
BOOL WINAPI FakeEnumProcesses(DWORD* ids, DWORD size, DWORD* used) {
  ids[0] = ::GetCurrentProcessId();
  *used = sizeof(DWORD);
  return TRUE;
}

// Libraries that are not refused are loaded by full path from the system directory.
HMODULE FakeLoadSystemLibrary(LPCWSTR fileName) {
  if (g_fake->missingLibraries.count(fileName) != 0) {
    ::SetLastError(ERROR_MOD_NOT_FOUND);
    return nullptr;
  }
  wchar_t path[MAX_PATH] = {};
  ::GetSystemDirectoryW(path, MAX_PATH);
  return ::LoadLibraryW((std::wstring(path) + L"\\" + fileName).c_str());
}

// Stores the real address so that the matching fake can forward to it.
template <typename Fn>
void Keep(HMODULE module, const char* name, Fn* real) {
  *real = reinterpret_cast<Fn>(::GetProcAddress(module, name));
}

// The seam's resolver. Session listing is faked only under fakeSessions, the token calls only
// under fakeTokens, and EnumProcesses only under onlyOwnProcess. The duplication, environment and
// process-creation calls are always wrapped but forward to the real functions. Every other name
// resolves to the real export.
FARPROC FakeResolve(HMODULE module, LPCSTR name) {
  FakeSystem& f = *g_fake;
  std::string n = name;
  // Recorded first, so names that end up resolved to the real export are listed too.
  f.resolved.insert(n);
  if (f.fakeSessions && n == "WTSEnumerateSessionsW") {
    return reinterpret_cast<FARPROC>(FakeEnumerateSessions);
  }
  if (f.fakeSessions && n == "WTSFreeMemory") return reinterpret_cast<FARPROC>(FakeFreeMemory);
  if (f.fakeTokens && n == "WTSQueryUserToken") {
    Keep(module, name, &f.realQueryUserToken);
    return reinterpret_cast<FARPROC>(FakeQueryUserToken);
  }
  if (f.fakeTokens && n == "GetTokenInformation") {
    Keep(module, name, &f.realGetTokenInformation);
    return reinterpret_cast<FARPROC>(FakeGetTokenInformation);
  }
  if (n == "DuplicateTokenEx") {
    Keep(module, name, &f.realDuplicateTokenEx);
    return reinterpret_cast<FARPROC>(FakeDuplicateTokenEx);
  }
  if (n == "CreateEnvironmentBlock") {
    Keep(module, name, &f.realCreateEnvironmentBlock);
    return reinterpret_cast<FARPROC>(FakeCreateEnvironmentBlock);
  }
  if (n == "CreateProcessAsUserW") {
    Keep(module, name, &f.realCreateProcessAsUserW);
    return reinterpret_cast<FARPROC>(FakeCreateProcessAsUser);
  }
  if (f.onlyOwnProcess && n == "EnumProcesses") return reinterpret_cast<FARPROC>(FakeEnumProcesses);
  return ::GetProcAddress(module, name);
}

bool FakeIsWindows2000() { return g_fake->windows2000; }

// The loader, resolver and Windows 2000 check that api_ installs for each test.
const UserSessionApi kFakeApi = {FakeLoadSystemLibrary, FakeResolve, FakeIsWindows2000};

using Launcher = BOOL (*)(LPCWSTR, DWORD, DWORD*);

class UserSessionTest : public ::testing::Test {
 protected:
  // log_ is built from folder_, which is declared before it and so is already constructed.
  // TESTDOUBLE_MARK=parent lets a child show whether it inherited this process's environment (mark
  // "parent") or received the user's block (mark empty).
  UserSessionTest() : log_(folder_) {
    g_fake = &fake_;
    program_ = InstallDouble(folder_.path(), L"REBOOTUI.EXE");
    // The program path is quoted, and the child reports back the whole command line.
    commandLine_ = L"\"" + program_ + L"\" VEXABLDN=MSG_AUTO_REBOOT";
    ::SetEnvironmentVariableW(L"TESTDOUBLE_MARK", L"parent");
  }
  ~UserSessionTest() override {
    g_fake = nullptr;
    ::SetEnvironmentVariableW(L"TESTDOUBLE_MARK", nullptr);
  }
  // Runs launcher on a fresh fake system configured by setup.
  BOOL Run(Launcher launcher, const FakeSystem& setup, DWORD* exitCode) {
    // Copying the setup replaces all of fake_, answers and observations alike.
    fake_ = setup;
    ::DeleteFileW((program_ + L".record").c_str());
    // The 1 makes the launcher wait for the child, so exitCode holds its final code. The exit-code
    // test shows that with 0, STILL_ACTIVE comes back.
    return launcher(commandLine_.c_str(), 1, exitCode);
  }

  TempFolder folder_;
  LogCapture log_;
  FakeSystem fake_;
  // Installs kFakeApi for the fixture's lifetime; a test may override it in an inner scope, as the
  // real-system test does.
  ScopedUserSessionApiForTest api_{&kFakeApi};
  std::wstring program_;
  std::wstring commandLine_;
};

// Session 0 is disconnected and session 1 is active, so both launchers pick session 1.
FakeSystem OneUser(Linked linked = Linked::kNone) {
  FakeSystem f;
  f.sessions = {{0, L"Services", WTSDisconnected}, {1, L"Console", WTSActive}};
  f.linked = linked;
  return f;
}

enum class Token { kUser, kNone };

struct Expect {
  DWORD session;  // 0xFFFFFFFF: no token asked for
  Token token;
};

}  // namespace

// Each situation run through both launchers: the process-launch module's
// launcher takes the last active session, the shared module's the first;
// both start the program with the session's own token as it is and never
// ask for its linked (elevated) token, an administrator's included: the
// message programs run in the user's session, where anything the user runs
// could take them over.
TEST_F(UserSessionTest, BothLaunchersPickSessionAndTokenAsTheirModuleDoes) {
  // Sessions 3 and 5 are active and 4 is only connected. The process-launch launcher takes the
  // last active one (5); the shared launcher takes the first (3).
  FakeSystem twoSessions = OneUser();
  twoSessions.sessions = {{0, L"Services", WTSDisconnected},
                          {3, L"Console", WTSActive},
                          {4, L"RDP-Tcp#1", WTSConnected},
                          {5, L"RDP-Tcp#2", WTSActive}};
  // Session 1 is chosen, but its token query fails, so nothing starts.
  FakeSystem noUser = OneUser();
  noUser.queryTokenFails = true;
  // With no active session, no token is asked for and sessionQueried stays 0xFFFFFFFF.
  FakeSystem noActive = OneUser();
  noActive.sessions = {{0, L"Services", WTSDisconnected}, {1, L"Console", WTSDisconnected}};

  struct Case {
    const char* name;
    FakeSystem setup;
    Expect lp;
    Expect shared;
  } cases[] = {
      {"two active sessions", twoSessions, {5, Token::kUser}, {3, Token::kUser}},
      {"administrator's linked token",
       OneUser(Linked::kAdmin),
       {1, Token::kUser},
       {1, Token::kUser}},
      {"linked token without Administrators",
       OneUser(Linked::kNotAdmin),
       {1, Token::kUser},
       {1, Token::kUser}},
      {"no user logged on", noUser, {1, Token::kNone}, {1, Token::kNone}},
      {"no active session", noActive, {0xFFFFFFFF, Token::kNone}, {0xFFFFFFFF, Token::kNone}},
  };
  struct Module {
    const char* name;
    Launcher launcher;
    // A pointer to a Case member, selecting each module's expectation column (lp or shared).
    Expect Case::*expect;
  } modules[] = {{"process-launch", LP_CreateProcessInContextOfLogedUser, &Case::lp},
                 {"shared", CreateProcessInContextOfLogedUser, &Case::shared}};

  for (const Case& c : cases) {
    for (const Module& m : modules) {
      SCOPED_TRACE(std::string(c.name) + " / " + m.name);
      const Expect& expect = c.*(m.expect);
      // A distinctive exit code proves the launcher waited for the child and read its code.
      SetExitCode(program_, 42);
      DWORD exitCode = 0;
      BOOL launched = Run(m.launcher, c.setup, &exitCode);
      EXPECT_EQ(expect.session, fake_.sessionQueried);
      EXPECT_FALSE(fake_.linkedAsked);
      std::vector<Record> records = ReadRecords(program_);
      if (expect.token == Token::kNone) {
        EXPECT_FALSE(launched);
        EXPECT_FALSE(fake_.launched);
        EXPECT_TRUE(records.empty());
        continue;
      }
      ASSERT_TRUE(launched);
      EXPECT_EQ(42u, exitCode);
      // The token duplicated into the primary token is exactly the one WTSQueryUserToken gave.
      EXPECT_EQ(fake_.userToken, fake_.primarySource);
      EXPECT_EQ(nullptr, fake_.linkedToken);
      // CREATE_UNICODE_ENVIRONMENT is present because the user's environment block was passed.
      EXPECT_EQ(static_cast<DWORD>(CREATE_NEW_CONSOLE | NORMAL_PRIORITY_CLASS |
                                   CREATE_UNICODE_ENVIRONMENT),
                fake_.creationFlags);
      EXPECT_EQ(L"winsta0\\default", fake_.desktop);
      ASSERT_EQ(1u, records.size());
      EXPECT_EQ(Narrow(commandLine_), records[0]["commandline"]);
      EXPECT_EQ("", records[0]["mark"]);  // the user's environment, not ours
    }
  }
  // The "no user logged on" case logs the token failure; with the "\n\t" prefix, the same message
  // must also start an indented line.
  EXPECT_TRUE(log_.Contains(L"WTSQueryUserToken() failed for sessionid(1) error(1008)"));
  EXPECT_TRUE(log_.Contains(L"\n\tWTSQueryUserToken() failed for sessionid(1) error(1008)"));
  // Across these cases, the lookups of the active session log their failures too.
  EXPECT_TRUE(log_.Contains(L"pfnWTSGetActiveConsoleSessionId() failed error("));
  EXPECT_TRUE(log_.Contains(L"GetCurrentActiveSessionId failed"));
}

// When the environment block fails, the launch still goes ahead with a null environment and
// without the Unicode flag, and the child inherits this process's mark.
TEST_F(UserSessionTest, AFailingEnvironmentBlockStillLaunchesWithTheCallersEnvironment) {
  FakeSystem setup = OneUser();
  setup.environmentFails = true;
  for (Launcher launcher :
       {LP_CreateProcessInContextOfLogedUser, CreateProcessInContextOfLogedUser}) {
    // Starting at 1 means a reading of 0 shows the launcher wrote the child's own exit code.
    DWORD exitCode = 1;
    ASSERT_TRUE(Run(launcher, setup, &exitCode));
    EXPECT_EQ(0u, exitCode);
    EXPECT_EQ(static_cast<DWORD>(CREATE_NEW_CONSOLE | NORMAL_PRIORITY_CLASS), fake_.creationFlags);
    EXPECT_TRUE(fake_.nullEnvironment);
    std::vector<Record> records = ReadRecords(program_);
    ASSERT_EQ(1u, records.size());
    EXPECT_EQ("parent", records[0]["mark"]);
  }
}

TEST_F(UserSessionTest, ExitCodeIsReadEvenWithoutWaiting) {
  // Set directly rather than through Run; this test's own fixture starts with no record file.
  fake_ = OneUser();
  // The child sleeps for 3 seconds, so it is still running when the launcher returns without
  // waiting.
  SetSleep(program_, 3000);
  DWORD exitCode = 0;
  ASSERT_TRUE(LP_CreateProcessInContextOfLogedUser(commandLine_.c_str(), 0, &exitCode));
  EXPECT_EQ(static_cast<DWORD>(STILL_ACTIVE), exitCode);
  EXPECT_FALSE(log_.Contains(L"before calling WaitForSingleObject"));
  // Waiting for the child's record and then its end keeps it from outliving the test.
  std::vector<Record> records = WaitForRecords(program_, 1);
  ASSERT_EQ(1u, records.size());
  WaitForDouble(records[0], 0);
}

TEST_F(UserSessionTest, MissingArgumentsAndLibrariesFailBeforeAnyLaunch) {
  DWORD exitCode = 0;
  fake_ = OneUser();
  // A null command line and a null exit-code pointer are each refused before anything is loaded.
  EXPECT_FALSE(LP_CreateProcessInContextOfLogedUser(nullptr, 1, &exitCode));
  EXPECT_FALSE(LP_CreateProcessInContextOfLogedUser(commandLine_.c_str(), 1, nullptr));
  EXPECT_FALSE(CreateProcessInContextOfLogedUser(nullptr, 1, &exitCode));
  EXPECT_TRUE(log_.Contains(L"Invalid Parameters."));

  struct Case {
    const wchar_t* library;
    const wchar_t* lpMessage;
  } cases[] = {{L"Userenv.dll", L"LoadLibrary(Userenv.dll) failed error(126)"},
               {L"Wtsapi32.dll", L"LoadLibrary(Wtsapi32.dll) failed error(126)"},
               {L"Advapi32.dll", L"LoadLibrary(Advapi32.dll) failed error(126)"}};
  // Each library in turn is refused. The error(126) in the log is the ERROR_MOD_NOT_FOUND the fake
  // sets.
  for (const Case& c : cases) {
    SCOPED_TRACE(Narrow(c.library));
    FakeSystem setup = OneUser();
    setup.missingLibraries = {c.library};
    EXPECT_FALSE(Run(LP_CreateProcessInContextOfLogedUser, setup, &exitCode));
    EXPECT_FALSE(Run(CreateProcessInContextOfLogedUser, setup, &exitCode));
    EXPECT_FALSE(fake_.launched);
    EXPECT_TRUE(log_.Contains(c.lpMessage));
    EXPECT_TRUE(log_.Contains(std::wstring(L"\n\t") + c.lpMessage));
  }
  EXPECT_TRUE(ReadRecords(program_).empty());
}

// Windows 2000 takes the token of the running "explorer.exe": here a double
// of that name, a real 32-bit process whose modules can be read.
TEST_F(UserSessionTest, Windows2000TakesTheTokenOfTheRunningShell) {
  // A sleeping double named explorer.exe plays the shell; its handle is kept so the test can end
  // it.
  std::wstring explorer = InstallDouble(folder_.path(), L"explorer.exe");
  SetSleep(explorer, 15000);
  HANDLE shell = nullptr;
  ASSERT_TRUE(PsExecFileEx(explorer.c_str(), nullptr, 0, FALSE, nullptr, nullptr, &shell));
  // Its record shows the process has started and can list its modules.
  ASSERT_EQ(1u, WaitForRecords(explorer, 1).size());

  // There are no sessions, and a linked administrator token is available, yet it must not be asked
  // for.
  FakeSystem setup;
  setup.windows2000 = true;
  setup.linked = Linked::kAdmin;
  DWORD exitCode = 0;
  BOOL launched = Run(LP_CreateProcessInContextOfLogedUser, setup, &exitCode);
  ::TerminateProcess(shell, 0);
  ::WaitForSingleObject(shell, 5000);
  ::CloseHandle(shell);

  EXPECT_TRUE(launched);
  EXPECT_EQ(1u, ReadRecords(program_).size());
  EXPECT_FALSE(fake_.linkedAsked);  // the shell's token as it is
  // The Windows 2000 path looks up neither session function.
  EXPECT_EQ(0u, fake_.resolved.count("WTSQueryUserToken"));
  EXPECT_EQ(0u, fake_.resolved.count("WTSEnumerateSessionsW"));
}

TEST_F(UserSessionTest, Windows2000WithoutTheShellFailsWithNotFound) {
  FakeSystem setup;
  setup.windows2000 = true;
  // EnumProcesses lists only this test process, so no explorer.exe can be found.
  setup.onlyOwnProcess = true;
  DWORD exitCode = 0;
  EXPECT_FALSE(Run(LP_CreateProcessInContextOfLogedUser, setup, &exitCode));
  EXPECT_TRUE(log_.Contains(L"GetProcesssID failed error(1005)"));
  EXPECT_TRUE(ReadRecords(program_).empty());
}

TEST_F(UserSessionTest, GetProcesssIDFindsARunningProgramByItsModuleName) {
  // Including this process's id keeps any other running program from matching the name.
  std::wstring name = L"vexapid" + std::to_wstring(::GetCurrentProcessId()) + L".exe";
  std::wstring program = InstallDouble(folder_.path(), name.c_str());
  SetSleep(program, 15000);
  HANDLE handle = nullptr;
  ASSERT_TRUE(PsExecFileEx(program.c_str(), nullptr, 0, FALSE, nullptr, nullptr, &handle));
  DWORD processId = 0;
  DWORD error = 0;
  fake_ = FakeSystem();
  // Upper-casing the name shows the lookup matches regardless of letter case.
  for (wchar_t& c : name) c = static_cast<wchar_t>(::towupper(c));
  // A process just created lists its modules only once it has started up:
  // ask until it does (the program itself runs for 15 seconds).
  BOOL found = FALSE;
  // The 10-second deadline ends before the double's 15-second sleep.
  const ULONGLONG deadline = ::GetTickCount64() + 10000;
  while (!(found = LP_GetProcesssID(name.c_str(), &processId, &error)) &&
         ::GetTickCount64() < deadline) {
    ::Sleep(50);
  }
  // The id is read before the process is ended and its handle closed.
  DWORD expectedId = ::GetProcessId(handle);
  ::TerminateProcess(handle, 0);
  ::WaitForSingleObject(handle, 5000);
  ::CloseHandle(handle);
  EXPECT_TRUE(found);
  EXPECT_EQ(expectedId, processId);

  // Each failure reports its own code through error: a missing name or a missing out pointer, an
  // unknown program, or PSAPI.DLL refused.
  struct Case {
    LPCWSTR name;
    DWORD* processId;
    const wchar_t* missingLibrary;
    DWORD error;
  } cases[] = {
      {L"no-such-program.exe", &processId, nullptr, PROCESS_LOOKUP_NOT_FOUND},
      {nullptr, &processId, nullptr, PROCESS_LOOKUP_INVALID_PARAMETERS},
      {L"explorer.exe", nullptr, nullptr, PROCESS_LOOKUP_INVALID_PARAMETERS},
      {L"explorer.exe", &processId, L"PSAPI.DLL", PROCESS_LOOKUP_NO_PSAPI},
  };
  for (const Case& c : cases) {
    // A fresh fake keeps the previous case's missing library from carrying over.
    fake_ = FakeSystem();
    if (c.missingLibrary != nullptr) fake_.missingLibraries = {c.missingLibrary};
    EXPECT_FALSE(LP_GetProcesssID(c.name, c.processId, &error));
    EXPECT_EQ(c.error, error);
  }
  // With no error pointer, the only report is the log.
  EXPECT_FALSE(LP_GetProcesssID(L"explorer.exe", &processId, nullptr));
  EXPECT_TRUE(log_.Contains(L"pdwError is NULL."));
}

TEST_F(UserSessionTest, IsUserAdminReportsMembershipOfAdministrators) {
  // The real function is taken straight from advapi32, since IsUserAdmin receives it as an
  // argument rather than through the seam.
  auto realDuplicate = reinterpret_cast<DuplicateTokenExFn>(
      ::GetProcAddress(::GetModuleHandleW(L"advapi32.dll"), "DuplicateTokenEx"));
  ASSERT_NE(nullptr, realDuplicate);
  HANDLE own = OwnToken();
  HANDLE restricted = NonAdminToken();
  bool isAdmin = false;
  EXPECT_TRUE(IsUserAdmin(own, realDuplicate, &isAdmin));  // every caller is one under Wine
  EXPECT_TRUE(isAdmin);
  // The token with Administrators made deny-only counts as not an administrator.
  EXPECT_TRUE(IsUserAdmin(restricted, realDuplicate, &isAdmin));
  EXPECT_FALSE(isAdmin);
  // A null argument of any kind fails and logs "Invalid parameters.".
  EXPECT_FALSE(IsUserAdmin(nullptr, realDuplicate, &isAdmin));
  EXPECT_FALSE(IsUserAdmin(own, nullptr, &isAdmin));
  EXPECT_FALSE(IsUserAdmin(own, realDuplicate, nullptr));
  EXPECT_TRUE(log_.Contains(L"Invalid parameters."));
  ::CloseHandle(own);
  ::CloseHandle(restricted);
}

// What Wine really provides: no sessions at all, so nothing is launched ...
TEST_F(UserSessionTest, RealSystemWithoutSessionsLaunchesNothing) {
  // Installing nullptr replaces the fake seam with the real system calls for this scope.
  ScopedUserSessionApiForTest real(nullptr);
  EXPECT_EQ(kNoActiveSession, LP_GetActiveSessionID());
  DWORD exitCode = 0;
  EXPECT_FALSE(LP_CreateProcessInContextOfLogedUser(commandLine_.c_str(), 1, &exitCode));
  EXPECT_FALSE(CreateProcessInContextOfLogedUser(commandLine_.c_str(), 1, &exitCode));
  EXPECT_TRUE(ReadRecords(program_).empty());
}

// ... and, given an active console session, the real user token, linked
// token query, environment block and CreateProcessAsUserW launch the child.
TEST_F(UserSessionTest, RealTokenCallsLaunchInTheConsoleSession) {
  // Sessions are still faked, while the token calls run for real.
  FakeSystem setup = OneUser();
  setup.fakeTokens = false;
  for (Launcher launcher :
       {LP_CreateProcessInContextOfLogedUser, CreateProcessInContextOfLogedUser}) {
    SetExitCode(program_, 77);
    DWORD exitCode = 0;
    ASSERT_TRUE(Run(launcher, setup, &exitCode));
    EXPECT_EQ(77u, exitCode);
    std::vector<Record> records = ReadRecords(program_);
    ASSERT_EQ(1u, records.size());
    EXPECT_EQ(Narrow(commandLine_), records[0]["commandline"]);
    // The child reports the desktop it actually received.
    EXPECT_EQ("winsta0\\default", records[0]["desktop"]);
  }
}
