// LaunchUnInstall: the installed product's uninstaller, from the product
// folder below major version 12 and from a temporary copy from 12 on, laid
// out in the program folder's "uninstall\" folder and never in %TEMP%. The
// scanner's App Paths key and the pending file-rename list are machine-wide.
#include <windows.h>
#include <aclapi.h>
#include <sddl.h>

#include <gtest/gtest.h>

#include <atomic>
#include <string>
#include <thread>
#include <vector>

#include "platform/module_path.h"
#include "platform/scoped_types.h"
#include "post_install_test_support.h"
#include "process/security/admin_folder.h"
#include "product/post_install/product_removal.h"

using namespace post_install_test;
using test_double::Record;
using testing_support::FileExists;
using testing_support::Narrow;
using testing_support::ProgramFolder;
using testing_support::TempFolder;

namespace {

const wchar_t* const kUninstallerFiles[] = {
    L"uninst.exe",
    L"uninst.dll",
    L"onlnmf.dll",
    L"hfstub.dll",
    L"BCGPStyle2007Silver1210.dll",
    L"BCGCBPRO1210u90.dll",
    L"mfc90u.dll",
    L"msvcr90.dll",
    L"Microsoft.VC90.CRT.manifest",
    L"Microsoft.VC90.MFC.manifest",
    L"gdiplus.dll",
    L"msvcp90.dll",
    L"unsrtm.dat",
    L"uinstres.dll",
    L"unrescom.dll",
};

// TEMP pointed at a folder of the test's own, put back afterwards.
class ChosenTemp {
 public:
  ChosenTemp() {
    wchar_t value[MAX_PATH] = {};
    had_ = ::GetEnvironmentVariableW(L"TEMP", value, MAX_PATH) > 0;
    saved_ = value;
    std::wstring folder = folder_.path();
    folder.pop_back();  // TEMP without a trailing backslash
    ::SetEnvironmentVariableW(L"TEMP", folder.c_str());
  }
  ~ChosenTemp() {
    testing_support::RemoveTree(folder_.path() + L"CVUINST");
    testing_support::RemoveTree(ProgramFolder() + L"uninstall");
    ::SetEnvironmentVariableW(L"TEMP", had_ ? saved_.c_str() : nullptr);
  }
  ChosenTemp(const ChosenTemp&) = delete;
  ChosenTemp& operator=(const ChosenTemp&) = delete;
  const std::wstring& path() const { return folder_.path(); }

 private:
  TempFolder folder_;
  std::wstring saved_;
  bool had_ = false;
};

// Watches, from a second thread, whether "CVAppUninstEvent" exists while the
// uninstaller runs.
class EventWatch {
 public:
  EventWatch()
      : thread_([this] {
          while (!stop_) {
            HANDLE event = ::OpenEventW(SYNCHRONIZE, FALSE, L"CVAppUninstEvent");
            if (event != nullptr) {
              if (::WaitForSingleObject(event, 0) == WAIT_OBJECT_0) seenSet_ = true;
              ::CloseHandle(event);
            }
            ::Sleep(2);
          }
        }) {}
  ~EventWatch() { Stop(); }
  EventWatch(const EventWatch&) = delete;
  EventWatch& operator=(const EventWatch&) = delete;
  bool Stop() {
    stop_ = true;
    if (thread_.joinable()) thread_.join();
    return seenSet_;
  }

 private:
  std::atomic<bool> stop_{false};
  std::atomic<bool> seenSet_{false};
  std::thread thread_;
};

// The folder of the uninstaller's copy, as the program names it (the short
// form of its program folder).
std::wstring CopyParent() {
  wchar_t folder[MAX_PATH] = {};
  if (!GetModulePath(folder)) return L"<none>";
  return std::wstring(folder) + L"uninstall\\";
}

// The DACLs asked for, with the paths they were set on.
std::vector<std::wstring> g_protectedPaths;

DWORD RecordProtectedDacl(const wchar_t* path, SECURITY_INFORMATION what, PACL) {
  if ((what & PROTECTED_DACL_SECURITY_INFORMATION) != 0) g_protectedPaths.push_back(path);
  return ERROR_SUCCESS;
}

bool EventExists() {
  HANDLE event = ::OpenEventW(SYNCHRONIZE, FALSE, L"CVAppUninstEvent");
  if (event == nullptr) return false;
  ::CloseHandle(event);
  return true;
}

TEST(LaunchUnInstall, BelowTwelveRunsTheProductsOwnUninstaller) {
  InstalledProduct product(11, 3);
  ChosenTemp temp;
  ScopedDouble uninstaller(product.folder(), L"UNINST.EXE");
  ScopedDouble staged(product.folder(), L"uinsmain.exe");
  const std::string program = "\"" + Narrow(product.folder()) + "UNINST.EXE\"";
  struct Case {
    bool silent;
    const wchar_t* path;
    std::string commandLine;
  };
  const Case cases[] = {
      {true, nullptr, program + " -s"},
      {true, L"C:\\Old Product", program + " -s \"C:\\Old Product\""},
      {false, L"C:\\Old Product", program},
      {false, nullptr, program},
  };
  for (const Case& c : cases) {
    ASSERT_TRUE(LaunchUnInstall(c.silent, c.path, L"/extra", 0));
    std::vector<Record> records = uninstaller.Records();
    ASSERT_FALSE(records.empty());
    EXPECT_EQ(c.commandLine, records.back()["commandline"]);
    EXPECT_EQ("0", records.back()["showwindow"]);
  }
  EXPECT_FALSE(FileExists(temp.path() + L"uinsmain.exe")) << "nothing is copied";
  EXPECT_FALSE(FileExists(temp.path() + L"CVUINST"));
  EXPECT_FALSE(FileExists(CopyParent()));

  // Without the product's information file or its App Paths entry.
  ::DeleteFileW((product.folder() + L"scanchk.dat").c_str());
  EXPECT_FALSE(LaunchUnInstall(true, nullptr, nullptr, 0));
  product.scanner().Remove();
  EXPECT_FALSE(LaunchUnInstall(true, nullptr, nullptr, 0));
  EXPECT_EQ(4u, uninstaller.Records().size());
}

class CopiedUninstallerTest : public ::testing::Test {
 protected:
  CopiedUninstallerTest() : product_(12, 0) {
    for (const wchar_t* name : kUninstallerFiles) {
      testing_support::WriteText(product_.folder() + name, Narrow(name));
    }
    ::CopyFileW((ProgramFolder() + L"testdouble.exe").c_str(),
                (product_.folder() + L"uninst.exe").c_str(), FALSE);
    testing_support::WriteText(product_.folder() + L"uinsmain.exe", "main");
  }
  std::wstring CopyFolder() const { return CopyParent() + L"CVUINST\\"; }
  std::wstring Uninstaller() const { return CopyFolder() + L"UNINST.EXE"; }

  InstalledProduct product_;
  ChosenTemp temp_;
  reboot_test::CleanPendingRenames pending_;
};

TEST_F(CopiedUninstallerTest, UninstallerRunsFromATemporaryCopyWhileTheEventExists) {
  testing_support::WriteText(product_.folder() + L"RTIMEREP.DLL", "rtime");
  ASSERT_TRUE(::CreateDirectoryW(CopyParent().c_str(), nullptr));
  ASSERT_TRUE(::CreateDirectoryW(CopyFolder().c_str(), nullptr));
  testing_support::WriteText(CopyFolder() + L"stale.txt", "left over");
  EventWatch watch;
  // The copy of the uninstaller sleeps a while: its control file is written
  // beside it as soon as the copy exists.
  std::thread sleeper([this] {
    for (int i = 0; i < 2000 && !FileExists(Uninstaller()); ++i) ::Sleep(1);
    testing_support::WriteText(Uninstaller() + L".sleep", "1500");
  });
  const bool launched = LaunchUnInstall(true, L"C:\\Old Product", L"/x", 0);
  sleeper.join();
  ASSERT_TRUE(launched);
  EXPECT_TRUE(watch.Stop()) << "the event was set while the uninstaller ran";
  EXPECT_FALSE(EventExists()) << "closed after the uninstaller ended";

  std::vector<Record> records = test_double::ReadRecords(Uninstaller());
  ASSERT_EQ(1u, records.size());
  EXPECT_EQ("\"" + Narrow(Uninstaller()) + "\" /silent \"C:\\Old Product\" /cvdiffpath /InstLog /x",
            records[0]["commandline"]);
  for (const wchar_t* name : kUninstallerFiles) {
    EXPECT_TRUE(FileExists(CopyFolder() + name)) << Narrow(name);
  }
  EXPECT_TRUE(FileExists(CopyFolder() + L"RTIMEREP.DLL"));
  EXPECT_FALSE(FileExists(CopyFolder() + L"stale.txt")) << "the old copy folder is replaced";
  // uinsmain.exe is copied and its deletion queued for the next restart.
  EXPECT_TRUE(FileExists(CopyParent() + L"uinsmain.exe"));
  EXPECT_EQ((std::vector<std::wstring>{L"\\??\\" + CopyParent() + L"uinsmain.exe", L""}),
            reboot_test::CleanPendingRenames::Strings());
}

// %TEMP% of a SYSTEM service is the Windows temp folder, where every user may
// create files and folders: the copy is never laid out there. A CVUINST a
// user made there, with a library beside UNINST.EXE, is neither used nor
// removed; the copy goes into "uninstall\" of the program folder, whose
// access list is set to SYSTEM and Administrators alone, protected.
TEST_F(CopiedUninstallerTest, CopyNeverGoesIntoTheSharedTempFolder) {
  const std::wstring planted = temp_.path() + L"CVUINST\\";
  ASSERT_TRUE(::CreateDirectoryW(planted.c_str(), nullptr));
  ASSERT_TRUE(testing_support::WriteText(planted + L"gdiplus.dll", "planted"));
  g_protectedPaths.clear();
  {
    ScopedSetNamedDaclForTest seam(RecordProtectedDacl);
    ASSERT_TRUE(LaunchUnInstall(true, nullptr, nullptr, 0));
  }
  std::wstring parent = CopyParent();
  parent.pop_back();
  EXPECT_EQ(std::vector<std::wstring>{parent}, g_protectedPaths);
  EXPECT_EQ(1u, test_double::ReadRecords(Uninstaller()).size()) << "the copy ran";
  EXPECT_EQ(std::vector<unsigned char>({'g', 'd', 'i', 'p', 'l', 'u', 's', '.', 'd', 'l', 'l'}),
            testing_support::ReadBytes(CopyFolder() + L"gdiplus.dll"))
      << "the product's own library";
  EXPECT_EQ(std::vector<unsigned char>({'p', 'l', 'a', 'n', 't', 'e', 'd'}),
            testing_support::ReadBytes(planted + L"gdiplus.dll"))
      << "what a user put into %TEMP% is left alone";
  EXPECT_FALSE(FileExists(temp_.path() + L"uinsmain.exe"));
  EXPECT_FALSE(FileExists(planted + L"UNINST.EXE"));
}

TEST_F(CopiedUninstallerTest, ArgumentsAndAFileMissingFromTheProduct) {
  // hfstub.dll is missing: the copying stops there, the launch goes on.
  ::DeleteFileW((product_.folder() + L"hfstub.dll").c_str());
  struct Case {
    bool silent;
    const wchar_t* path;
    const wchar_t* extra;
    std::string arguments;
  };
  const Case cases[] = {
      {true, nullptr, nullptr, "/silent /cvdiffpath /InstLog"},
      {false, nullptr, nullptr, "/cvui /cvdiffpath /InstLog"},
      {false, L"D:\\p", L"-q", "/cvui \"D:\\p\" /cvdiffpath /InstLog -q"},
  };
  for (const Case& c : cases) {
    ASSERT_TRUE(LaunchUnInstall(c.silent, c.path, c.extra, 0));
    std::vector<Record> records = test_double::ReadRecords(Uninstaller());
    ASSERT_EQ(1u, records.size());
    EXPECT_EQ("\"" + Narrow(Uninstaller()) + "\" " + c.arguments, records[0]["commandline"]);
    EXPECT_TRUE(FileExists(CopyFolder() + L"onlnmf.dll"));
    EXPECT_FALSE(FileExists(CopyFolder() + L"hfstub.dll"));
    EXPECT_FALSE(FileExists(CopyFolder() + L"mfc90u.dll")) << "copying stops at the first failure";
    EXPECT_FALSE(FileExists(CopyFolder() + L"RTIMEREP.DLL")) << "copied only when present";
  }
  EXPECT_FALSE(EventExists());

  // Arguments beyond 260 characters are refused before anything runs.
  ::DeleteFileW((Uninstaller() + L".record").c_str());
  EXPECT_FALSE(LaunchUnInstall(true, std::wstring(300, L'p').c_str(), nullptr, 0));
  EXPECT_FALSE(FileExists(Uninstaller() + L".record"));
}

}  // namespace

// The event that tells the uninstaller it runs silently for us: SYSTEM and
// the Administrators may do anything with it, everyone else only test it.
// One of that name that another account made first could be reset under the
// uninstaller: the copied uninstaller is not started then; one of a trusted
// owner is used.
TEST_F(CopiedUninstallerTest, TheEventIsTheProgramsOwnOrTheUninstallerDoesNotRun) {
  struct Case {
    const wchar_t* squatter;  // null: none
    bool launched;
  };
  const Case cases[] = {
      {nullptr, true},
      {L"D:(A;;GA;;;WD)", true},       // this process's own account owns it
      {L"O:AND:(A;;GA;;;WD)", false},  // ANONYMOUS LOGON
      {L"O:AND:(A;;GA;;;AN)", false},  // and it refuses us
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.squatter != nullptr ? Narrow(c.squatter) : "none");
    ScopedHandle squatter;
    if (c.squatter != nullptr) {
      PSECURITY_DESCRIPTOR descriptor = nullptr;
      ASSERT_TRUE(::ConvertStringSecurityDescriptorToSecurityDescriptorW(
          c.squatter, SDDL_REVISION_1, &descriptor, nullptr));
      ScopedLocalMem holder(descriptor);
      SECURITY_ATTRIBUTES attributes = {sizeof(SECURITY_ATTRIBUTES), descriptor, FALSE};
      squatter.reset(::CreateEventW(&attributes, TRUE, FALSE, L"CVAppUninstEvent"));
      ASSERT_TRUE(squatter.valid());
    }
    // The event's access list, read while the uninstaller runs.
    std::vector<std::wstring> entries;
    std::thread reader([this, &entries, &c] {
      for (int i = 0; i < 3000 && !FileExists(Uninstaller()); ++i) ::Sleep(1);
      if (c.squatter != nullptr) return;
      testing_support::WriteText(Uninstaller() + L".sleep", "800");
      for (int i = 0; i < 400 && entries.empty(); ++i) {
        ScopedHandle event(::OpenEventW(READ_CONTROL, FALSE, L"CVAppUninstEvent"));
        PSECURITY_DESCRIPTOR kept = nullptr;
        if (event && ::GetSecurityInfo(event.get(), SE_KERNEL_OBJECT, DACL_SECURITY_INFORMATION,
                                       nullptr, nullptr, nullptr, nullptr, &kept) == 0) {
          ScopedLocalMem keptHolder(kept);
          entries = testing_support::AllowedEntries(kept);
        }
        ::Sleep(2);
      }
    });
    const bool launched = LaunchUnInstall(true, nullptr, nullptr, 0);
    reader.join();
    EXPECT_EQ(launched, c.launched);
    EXPECT_EQ(test_double::ReadRecords(Uninstaller()).size(), c.launched ? 1u : 0u);
    if (c.squatter == nullptr) {
      EXPECT_EQ(entries,
                (std::vector<std::wstring>{L"S-1-5-18:0x001F0003", L"S-1-5-32-544:0x001F0003",
                                           L"S-1-1-0:0x00120000"}));
    }
    testing_support::RemoveTree(CopyFolder());
  }
}
