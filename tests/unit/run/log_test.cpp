#include "run/log/log.h"

#include <windows.h>
#include <aclapi.h>
#include <sddl.h>

#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <thread>
#include <vector>

#include "platform/scoped_types.h"
#include "run/log/log_folder.h"
#include "support/log_capture.h"
#include "support/test_support.h"

using namespace testing_support;

namespace {

class LogTest : public ::testing::Test {
 protected:
  void SetUp() override {
    log_ = folder_.File(L"vexabldn.log");
    backup_ = folder_.File(L"vexabldn.bak");
    SetLogSettings(log_.c_str(), backup_.c_str(), 0xF, 0);
  }
  void TearDown() override { SetLogSettings(L"", L"", 0, 0); }
  BOOL Write(DWORD level, const wchar_t* message) {
    return WriteLog(nullptr, level, kLogTag, "TestFunction", "C:\\src\\run\\log_test.cpp", 7, L"%s",
                    message);
  }

  TempFolder folder_;
  std::wstring log_;
  std::wstring backup_;
};

}  // namespace

TEST_F(LogTest, LineAtAFixedTimeMatchesTheDocumentedLayoutByteForByte) {
  SYSTEMTIME when = {};
  when.wYear = 2026;
  when.wMonth = 12;
  when.wDay = 4;
  when.wHour = 9;
  when.wMinute = 5;
  when.wSecond = 3;
  when.wMilliseconds = 7;
  ScopedLogStampForTest stamp(when, 6700);

  ASSERT_TRUE(WriteLog(nullptr, LOG_LEVEL_INFO, kLogTag, "CorvaneInstaller",
                       "D:\\build\\src\\product\\install_driver.cpp", 118,
                       L"ERROR CODE:-(%d) %s %S", 502, L"wide", "narrow"));

  const std::string expected =
      "04-12 09:05:03.007:00001A2C vexabldn.exe  [INFO] ERROR CODE:-(502) wide narrow "
      "[install_driver.cpp CorvaneInstaller:118]\r\n";
  std::vector<unsigned char> bytes = ReadBytes(log_);
  std::vector<unsigned char> wanted;
  for (char c : expected) {  // UTF-16LE, no byte-order mark
    wanted.push_back(static_cast<unsigned char>(c));
    wanted.push_back(0);
  }
  EXPECT_EQ(wanted, bytes);
}

// The text of the log file (UTF-16LE).
std::wstring LogText(const std::wstring& path) {
  const std::vector<unsigned char> bytes = ReadBytes(path);
  std::wstring text;
  for (size_t index = 0; index + 1 < bytes.size(); index += 2) {
    text.push_back(static_cast<wchar_t>(bytes[index] | (bytes[index + 1] << 8)));
  }
  return text;
}

// The mutex of the log's file: every right for SYSTEM and the
// Administrators, only the reading of its security for everyone else, who
// may neither take it (waiting takes a mutex) nor re-secure it.
TEST_F(LogTest, TheLogsMutexCanBeTakenOnlyBySystemAndTheAdministrators) {
  ASSERT_TRUE(Write(LOG_LEVEL_INFO, L"line"));  // the process's own log keeps its mutex
  wchar_t name[64] = {};
  ASSERT_TRUE(BuildLogMutexName(log_.c_str(), L"Global\\", name, 64));
  ScopedHandle mutex(::OpenMutexW(READ_CONTROL, FALSE, name));
  ASSERT_TRUE(mutex.valid());
  PSECURITY_DESCRIPTOR kept = nullptr;
  ASSERT_EQ(::GetSecurityInfo(mutex.get(), SE_KERNEL_OBJECT, DACL_SECURITY_INFORMATION, nullptr,
                              nullptr, nullptr, nullptr, &kept),
            static_cast<DWORD>(ERROR_SUCCESS));
  ScopedLocalMem keptHolder(kept);
  EXPECT_EQ(AllowedEntries(kept),
            (std::vector<std::wstring>{L"S-1-5-18:0x001F0001", L"S-1-5-32-544:0x001F0001",
                                       L"S-1-1-0:0x00020000"}));
}

// Another account that made a mutex of the log's name first (in both
// namespaces) cannot stall the log through it: it is not used, the lines are
// written, and one error line says why, once.
TEST_F(LogTest, AMutexOfTheLogsNameMadeByAnotherAccountIsNotUsed) {
  std::vector<ScopedHandle> squatters;
  for (const wchar_t* space : {L"Global\\", L"Local\\"}) {
    wchar_t name[64] = {};
    ASSERT_TRUE(BuildLogMutexName(log_.c_str(), space, name, 64));
    PSECURITY_DESCRIPTOR descriptor = nullptr;
    ASSERT_TRUE(::ConvertStringSecurityDescriptorToSecurityDescriptorW(
        L"O:AND:(A;;GA;;;WD)", SDDL_REVISION_1, &descriptor, nullptr));
    ScopedLocalMem holder(descriptor);
    SECURITY_ATTRIBUTES attributes = {sizeof(SECURITY_ATTRIBUTES), descriptor, FALSE};
    // Taken and held, as a squatter would, to stall every writer.
    squatters.emplace_back(::CreateMutexW(&attributes, TRUE, name));
    ASSERT_TRUE(squatters.back().valid());
  }
  std::thread writer([this] {
    Write(LOG_LEVEL_INFO, L"first");
    Write(LOG_LEVEL_INFO, L"second");
  });
  writer.join();

  const std::wstring text = LogText(log_);
  EXPECT_NE(text.find(L"[INFO] first"), std::wstring::npos);
  EXPECT_NE(text.find(L"[INFO] second"), std::wstring::npos);
  size_t refusals = 0;
  for (size_t at = text.find(L"is owned by (S-1-5-7), not a trusted account: not used");
       at != std::wstring::npos; at = text.find(L"is owned by (S-1-5-7)", at + 1)) {
    ++refusals;
  }
  EXPECT_EQ(refusals, 2u) << "one for each namespace, written once";
  EXPECT_LT(text.find(L"[ERROR] The log mutex"), text.find(L"[INFO] first"));
}

TEST_F(LogTest, LevelWordsAndTheLevelMask) {
  struct Case {
    DWORD level;
    const wchar_t* word;  // null: not written
  };
  const Case cases[] = {
      {LOG_LEVEL_DEBUG, L"[DEBUG]"},
      {LOG_LEVEL_INFO, L" [INFO]"},
      {LOG_LEVEL_ERROR, L"[ERROR]"},
      {LOG_LEVEL_WARN, L" [WARN]"},
      {6, L" [INFO]"},
      {9, L"[DEBUG]"},
      {0, nullptr},
      {0x10, nullptr},
  };
  for (const Case& c : cases) {
    ::DeleteFileW(log_.c_str());
    EXPECT_TRUE(Write(c.level, L"message")) << c.level;
    std::wstring text = ReadLogText(log_);
    if (c.word == nullptr) {
      EXPECT_TRUE(text.empty()) << c.level;
    } else {
      EXPECT_EQ(std::wstring(L"vexabldn.exe ") + c.word + L" message", text.substr(28, 28))
          << c.level;
    }
  }

  SetLogSettings(log_.c_str(), backup_.c_str(), LOG_LEVEL_ERROR, 0);
  ::DeleteFileW(log_.c_str());
  EXPECT_TRUE(Write(LOG_LEVEL_INFO, L"info"));
  EXPECT_FALSE(FileExists(log_));
  EXPECT_TRUE(Write(LOG_LEVEL_ERROR, L"error"));
  EXPECT_EQ(1u, LogLines(ReadLogText(log_)).size());
}

TEST_F(LogTest, RotationKeepsExactlyOneBackupAndReplacesAReadOnlyOne) {
  SetLogSettings(log_.c_str(), backup_.c_str(), 0xF, 300);
  ASSERT_TRUE(WriteText(backup_, "an old backup"));
  ASSERT_TRUE(::SetFileAttributesW(backup_.c_str(), FILE_ATTRIBUTE_READONLY));

  int written = 0;
  while (ReadBytes(log_).size() < 300) {
    ASSERT_TRUE(Write(LOG_LEVEL_ERROR, (L"line " + std::to_wstring(++written)).c_str()));
  }
  std::wstring beforeRotation = ReadLogText(log_);
  ASSERT_TRUE(Write(LOG_LEVEL_ERROR, L"after the limit"));

  EXPECT_EQ(beforeRotation, ReadLogText(backup_));
  std::vector<std::wstring> lines = LogLines(ReadLogText(log_));
  ASSERT_EQ(1u, lines.size());
  EXPECT_NE(std::wstring::npos, lines[0].find(L"after the limit"));

  WIN32_FIND_DATAW data;
  int files = 0;
  HANDLE find = ::FindFirstFileW((folder_.path() + L"*").c_str(), &data);
  ASSERT_NE(INVALID_HANDLE_VALUE, find);
  do {
    if (!(data.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY)) ++files;
  } while (::FindNextFileW(find, &data));
  ::FindClose(find);
  EXPECT_EQ(2, files);
}

// A name planted in the log's folder must not lead the program, which logs
// as SYSTEM, into another file: a log that is another name of a file (a hard
// link) is not written, and a backup name that is one is only unlinked.
TEST_F(LogTest, NeverWritesIntoAnotherFileThroughALink) {
  const std::wstring target = folder_.File(L"system.ini");
  struct Case {
    const char* what;
    bool linkAsLog;  // else as the backup
  };
  const Case cases[] = {{"the log is a hard link", true}, {"the backup is a hard link", false}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    ASSERT_TRUE(WriteText(target, "kept"));
    SetLogSettings(log_.c_str(), backup_.c_str(), 0xF, 300);
    if (c.linkAsLog) {
      ASSERT_TRUE(::CreateHardLinkW(log_.c_str(), target.c_str(), nullptr));
      EXPECT_FALSE(Write(LOG_LEVEL_ERROR, L"not into the target"));
    } else {
      ASSERT_TRUE(::CreateHardLinkW(backup_.c_str(), target.c_str(), nullptr));
      while (ReadBytes(log_).size() < 300) ASSERT_TRUE(Write(LOG_LEVEL_ERROR, L"a line"));
      ASSERT_TRUE(Write(LOG_LEVEL_ERROR, L"after the limit"));
      EXPECT_NE(std::vector<unsigned char>({'k', 'e', 'p', 't'}), ReadBytes(backup_));
    }
    EXPECT_EQ(std::vector<unsigned char>({'k', 'e', 'p', 't'}), ReadBytes(target));
    ::DeleteFileW(log_.c_str());
    ::DeleteFileW(backup_.c_str());
    ::DeleteFileW(target.c_str());
  }
}

TEST_F(LogTest, SizeLimitZeroNeverRotates) {
  for (int i = 0; i < 50; ++i) ASSERT_TRUE(Write(LOG_LEVEL_ERROR, L"a line of some length"));
  EXPECT_FALSE(FileExists(backup_));
  EXPECT_EQ(50u, LogLines(ReadLogText(log_)).size());
}

TEST_F(LogTest, MissingArgumentsOrFolderWriteNothing) {
  EXPECT_FALSE(WriteLog(nullptr, 1, nullptr, "f", "s.cpp", 1, L"x"));
  EXPECT_FALSE(WriteLog(nullptr, 1, kLogTag, nullptr, "s.cpp", 1, L"x"));
  EXPECT_FALSE(WriteLog(nullptr, 1, kLogTag, "f", nullptr, 1, L"x"));
  EXPECT_FALSE(WriteLog(nullptr, 1, kLogTag, "f", "s.cpp", 1, nullptr));
  EXPECT_FALSE(FileExists(log_));

  // The log folder is not created by the log.
  std::wstring missing = folder_.path() + L"EventLog\\vexabldn.log";
  EXPECT_FALSE(WriteLog(missing.c_str(), 1, kLogTag, "f", "s.cpp", 1, L"x"));
  EXPECT_FALSE(FileExists(folder_.path() + L"EventLog"));
}

// A failure is logged, then its error read: the log leaves it as it was,
// whether the line was written, filtered out, or could not be written.
TEST_F(LogTest, TheThreadsLastErrorIsAsItWasBeforeTheLine) {
  const std::wstring missing = folder_.path() + L"EventLog\\vexabldn.log";
  ::SetLastError(ERROR_SHARING_VIOLATION);
  ASSERT_TRUE(Write(LOG_LEVEL_ERROR, L"written"));
  EXPECT_EQ(::GetLastError(), static_cast<DWORD>(ERROR_SHARING_VIOLATION));
  ::SetLastError(ERROR_ACCESS_DENIED);
  EXPECT_FALSE(WriteLog(missing.c_str(), LOG_LEVEL_ERROR, kLogTag, "f", "s.cpp", 1, L"x"));
  EXPECT_EQ(::GetLastError(), static_cast<DWORD>(ERROR_ACCESS_DENIED));
  ::SetLastError(ERROR_FILE_NOT_FOUND);
  { ScopedExitLog exitLine("f", "s.cpp", 1); }
  EXPECT_EQ(::GetLastError(), static_cast<DWORD>(ERROR_FILE_NOT_FOUND));
}

TEST_F(LogTest, SourceFileNameIsTheLastPathPiece) {
  ASSERT_TRUE(WriteLog(nullptr, 1, kLogTag, "F", "C:\\a\\b\\file.cpp", 3, L"m"));
  ASSERT_TRUE(WriteLog(nullptr, 1, kLogTag, "F", "bare.cpp", 4, L"m"));
  std::vector<std::wstring> lines = LogLines(ReadLogText(log_));
  ASSERT_EQ(2u, lines.size());
  EXPECT_NE(std::wstring::npos, lines[0].find(L" m [file.cpp F:3]"));
  EXPECT_NE(std::wstring::npos, lines[1].find(L" m [bare.cpp F:4]"));
}

TEST_F(LogTest, ConcurrentWritersNeverInterleaveOrLoseLines) {
  SetLogSettings(log_.c_str(), backup_.c_str(), 0xF, 0);
  std::vector<std::thread> threads;
  for (int t = 0; t < 4; ++t) {
    threads.emplace_back([t] {
      for (int i = 0; i < 100; ++i) {
        LOG_ERROR(L"writer %d line %d", t, i);
      }
    });
  }
  for (std::thread& thread : threads) thread.join();
  std::vector<std::wstring> lines = LogLines(ReadLogText(log_));
  ASSERT_EQ(400u, lines.size());
  for (const std::wstring& line : lines) {
    EXPECT_NE(std::wstring::npos, line.find(L"[ERROR] writer ")) << line;
    EXPECT_NE(std::wstring::npos, line.find(L"log_test.cpp")) << line;
  }
}

namespace {

struct ConfigCase {
  const char* ini;  // null: no configuration file
  DWORD mask;
  DWORD size;
};

class LogConfigTest : public ::testing::TestWithParam<ConfigCase> {};

}  // namespace

TEST_P(LogConfigTest, ReadsLevelsAndSizeWithTheirDefaults) {
  std::wstring ini = ProgramFolder() + L"config\\vexaconf.ini";
  ::DeleteFileW(ini.c_str());
  if (GetParam().ini != nullptr) ASSERT_TRUE(WriteText(ini, GetParam().ini));
  DWORD mask = 0xDEAD;
  DWORD size = 0xDEAD;
  ASSERT_TRUE(ReadLogConfig(&mask, &size));
  EXPECT_EQ(GetParam().mask, mask);
  EXPECT_EQ(GetParam().size, size);
  ::DeleteFileW(ini.c_str());
}

INSTANTIATE_TEST_SUITE_P(
    Cases, LogConfigTest,
    ::testing::Values(
        ConfigCase{nullptr, 0, 512000},
        ConfigCase{"[ADMIN_CONSOLE_CLIENT_AGENT_LOG_SECTION]\r\n", 0, 512000},
        // Empty error and warn keys switch their levels on; empty info and debug do not.
        ConfigCase{"[ADMIN_CONSOLE_CLIENT_AGENT_LOG_SECTION]\r\nlogfilesize=\r\n"
                   "logtracelevel_error=\r\nlogtracelevel_warn=\r\nlogtracelevel_debug=\r\n"
                   "logtracelevel_info=\r\n",
                   LOG_LEVEL_ERROR | LOG_LEVEL_WARN, 512000},
        ConfigCase{"[ADMIN_CONSOLE_CLIENT_AGENT_LOG_SECTION]\r\nlogfilesize=1000\r\n"
                   "logtracelevel_error=1\r\nlogtracelevel_warn=1\r\nlogtracelevel_debug=1\r\n"
                   "logtracelevel_info=1\r\n",
                   0xF, 1000},
        ConfigCase{"[ADMIN_CONSOLE_CLIENT_AGENT_LOG_SECTION]\r\nlogfilesize=0\r\n"
                   "logtracelevel_error=0\r\nlogtracelevel_warn=yes\r\nlogtracelevel_debug=2\r\n"
                   "logtracelevel_info=1\r\n",
                   LOG_LEVEL_INFO, 0},
        ConfigCase{"[OTHER]\r\nlogtracelevel_info=1\r\n", 0, 512000}));

namespace {

std::wstring g_ownerSddl;

DWORD HandOutOwner(HANDLE, PSECURITY_DESCRIPTOR* descriptor) {
  if (!::ConvertStringSecurityDescriptorToSecurityDescriptorW(g_ownerSddl.c_str(), SDDL_REVISION_1,
                                                              descriptor, nullptr)) {
    return ::GetLastError();
  }
  return ERROR_SUCCESS;
}

std::wstring OwnAccountSddl() {
  ScopedHandle token;
  if (!::OpenProcessToken(::GetCurrentProcess(), TOKEN_QUERY, token.address())) return L"";
  BYTE buffer[SECURITY_MAX_SID_SIZE + sizeof(TOKEN_USER)] = {};
  DWORD size = 0;
  if (!::GetTokenInformation(token.get(), TokenUser, buffer, sizeof buffer, &size)) return L"";
  wchar_t* text = nullptr;
  if (!::ConvertSidToStringSidW(reinterpret_cast<TOKEN_USER*>(buffer)->User.Sid, &text)) {
    return L"";
  }
  ScopedLocalMem holder(text);
  return std::wstring(L"O:") + text;
}

}  // namespace

// "c:\EventLog" may have been made by any user: the log goes there only when
// it is a real folder whose owner is SYSTEM, Administrators, TrustedInstaller
// or the program's own account.
TEST(LogFolderTest, FallbackFolderOnlyOfATrustedOwner) {
  TempFolder base;
  const std::wstring folder = base.File(L"EventLog");
  ASSERT_TRUE(::CreateDirectoryW(folder.c_str(), nullptr));
  ASSERT_TRUE(WriteText(base.File(L"file"), "not a folder"));
  ScopedLogFolderOwnerForTest seam(HandOutOwner);
  struct Case {
    const char* what;
    std::wstring path;
    std::wstring owner;
    bool trusted;
  };
  const Case cases[] = {
      {"SYSTEM", folder, L"O:SY", true},
      {"Administrators", folder, L"O:BA", true},
      {"TrustedInstaller", folder,
       L"O:S-1-5-80-956008885-3418522649-1831038044-1853292631-2271478464", true},
      {"the program's own account", folder, OwnAccountSddl(), true},
      {"another user", folder, L"O:S-1-5-21-1004336348-1177238915-682003330-1001", false},
      {"the Users group", folder, L"O:BU", false},
      {"Everyone", folder, L"O:WD", false},
      {"no owner", folder, L"D:(A;;FA;;;SY)", false},
      {"a file, not a folder", base.File(L"file"), L"O:SY", false},
      {"no folder", base.File(L"absent"), L"O:SY", false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    g_ownerSddl = c.owner;
    EXPECT_EQ(c.trusted, IsTrustedLogFolder(c.path.c_str()));
  }
}
