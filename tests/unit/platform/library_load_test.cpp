// What the program asks Windows for when it loads a library: every library
// by its full path, code libraries with their own folder and the system
// folder as the only places to look, resource libraries mapped as data. The
// calls go through the room's seam, which records them and passes them on.
#include "platform/library_load.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "platform/locale_format.h"
#include "platform/resource_module.h"
#include "platform/scoped_types.h"
#include "support/test_support.h"

namespace {

using testing_support::Narrow;
using testing_support::ProgramFolder;

// One recorded LoadLibraryExW request; equality on path and flags lets whole vectors of them be
// compared with EXPECT_EQ.
struct Load {
  std::wstring path;
  DWORD flags;
  bool operator==(const Load& other) const { return path == other.path && flags == other.flags; }
};

// Filled by the three seam functions and emptied by Clear, in SetUp, in TearDown and between
// sub-cases.
std::vector<Load> g_loads;
std::vector<DWORD> g_defaultDirectories;
std::vector<std::wstring> g_dllDirectories;
// The value RecordDefaultDirectories returns; when it is FALSE, ERROR_INVALID_PARAMETER is also
// set so the error path can be checked.
BOOL g_defaultDirectoriesResult = TRUE;

HMODULE WINAPI RecordLoad(LPCWSTR path, HANDLE file, DWORD flags) {
  g_loads.push_back({path, flags});
  // Passes the call on after recording it, so the modules are really loaded and their texts can be
  // read.
  return ::LoadLibraryExW(path, file, flags);
}

BOOL WINAPI RecordDefaultDirectories(DWORD flags) {
  g_defaultDirectories.push_back(flags);
  if (!g_defaultDirectoriesResult) ::SetLastError(ERROR_INVALID_PARAMETER);
  return g_defaultDirectoriesResult;
}

BOOL WINAPI RecordDllDirectory(LPCWSTR path) {
  // Null is stored as "(null)", since a std::wstring cannot be built from it.
  g_dllDirectories.push_back(path != nullptr ? path : L"(null)");
  return TRUE;
}

const LibraryLoadApi kWithSearchFlags = {RecordLoad, RecordDefaultDirectories, RecordDllDirectory};
// A null SetDefaultDllDirectories entry stands for a Windows that lacks that function.
const LibraryLoadApi kWithoutSearchFlags = {RecordLoad, nullptr, RecordDllDirectory};

class LibraryLoad : public ::testing::Test {
 protected:
  void SetUp() override { Clear(); }
  void TearDown() override {
    Clear();
    // Locale resources are reset too, because a case here loads them.
    ResetLocaleResourcesForTest();
  }
  static void Clear() {
    g_loads.clear();
    g_defaultDirectories.clear();
    g_dllDirectories.clear();
    g_defaultDirectoriesResult = TRUE;
  }
};

TEST_F(LibraryLoad, StartLeavesOnlyTheSystemAndProgramFoldersToSearch) {
  // Preset to 1, so success must write 0.
  DWORD error = 1;
  {
    ScopedLibraryLoadApiForTest seam(&kWithSearchFlags);
    EXPECT_TRUE(RestrictLibrarySearch(&error));
  }
  EXPECT_EQ(0u, error);
  EXPECT_EQ(std::vector<DWORD>{LOAD_LIBRARY_SEARCH_SYSTEM32 | LOAD_LIBRARY_SEARCH_APPLICATION_DIR},
            g_defaultDirectories);
  // Passing an empty string to SetDllDirectoryW removes the current folder from the search order.
  EXPECT_EQ(std::vector<std::wstring>{L""}, g_dllDirectories);

  // A Windows without SetDefaultDllDirectories: the current folder is still dropped.
  Clear();
  {
    ScopedLibraryLoadApiForTest seam(&kWithoutSearchFlags);
    EXPECT_TRUE(RestrictLibrarySearch(&error));
  }
  // Without the function nothing is recorded, yet the call still succeeds.
  EXPECT_TRUE(g_defaultDirectories.empty());
  EXPECT_EQ(std::vector<std::wstring>{L""}, g_dllDirectories);

  Clear();
  g_defaultDirectoriesResult = FALSE;
  {
    ScopedLibraryLoadApiForTest seam(&kWithSearchFlags);
    EXPECT_FALSE(RestrictLibrarySearch(&error));
  }
  // The error is the one left by the failing SetDefaultDllDirectories call.
  EXPECT_EQ(static_cast<DWORD>(ERROR_INVALID_PARAMETER), error);
}

TEST_F(LibraryLoad, OnlyFullPathsAreAskedFor) {
  const std::wstring wirenet = ProgramFolder() + L"wirenet.dll";
  const struct {
    const wchar_t* path;
    bool full;
  } cases[] = {
      {wirenet.c_str(), true},
      {L"C:\\windows\\system32\\wintrust.dll", true},
      {L"c:\\x.dll", true},
      {L"\\\\server\\share\\x.dll", true},
      {nullptr, false},
      {L"", false},
      {L"wirenet.dll", false},
      {L"sub\\x.dll", false},
      {L".\\x.dll", false},
      {L"..\\x.dll", false},
      {L"\\x.dll", false},
      {L"C:x.dll", false},
      {L"C:\\", false},
      {L"\\\\.\\C:\\x.dll", false},
      {L"\\\\?\\C:\\x.dll", false},
      {L"\\\\server", false},
  };
  for (const auto& c : cases) {
    const std::string label = c.path != nullptr ? Narrow(c.path) : "(null)";
    SCOPED_TRACE(label);
    EXPECT_EQ(c.full, IsFullLibraryPath(c.path));
    for (const LibraryLoadApi* api : {&kWithSearchFlags, &kWithoutSearchFlags}) {
      Clear();
      ScopedLibraryLoadApiForTest seam(api);
      ScopedLibrary code(LoadLibraryByFullPath(c.path));
      // Each error is read right after its call, before the next call can overwrite it.
      const DWORD codeError = ::GetLastError();
      ScopedLibrary resources(LoadLibraryAsResources(c.path));
      const DWORD resourcesError = ::GetLastError();
      // A path that is not full never reaches the seam, and both loaders report
      // ERROR_BAD_PATHNAME.
      if (!c.full) {
        EXPECT_TRUE(g_loads.empty()) << "a relative path was handed to Windows";
        EXPECT_FALSE(code.valid());
        EXPECT_EQ(static_cast<DWORD>(ERROR_BAD_PATHNAME), codeError);
        EXPECT_EQ(static_cast<DWORD>(ERROR_BAD_PATHNAME), resourcesError);
        continue;
      }
      // Code libraries use the search flags when the table has SetDefaultDllDirectories and fall
      // back to LOAD_WITH_ALTERED_SEARCH_PATH otherwise; resource loads use data-file flags either
      // way.
      const DWORD codeFlags = api == &kWithSearchFlags
                                  ? LOAD_LIBRARY_SEARCH_DLL_LOAD_DIR | LOAD_LIBRARY_SEARCH_SYSTEM32
                                  : LOAD_WITH_ALTERED_SEARCH_PATH;
      // Both requests are recorded in order even for a file that does not exist, such as
      // c:\\x.dll, since recording happens before the real load.
      EXPECT_EQ(
          (std::vector<Load>{{c.path, codeFlags},
                             {c.path, LOAD_LIBRARY_AS_DATAFILE | LOAD_LIBRARY_AS_IMAGE_RESOURCE}}),
          g_loads);
    }
  }
}

// vexres.dll holds texts only: it is mapped as data for the install-action
// texts and for the date and time formats, which still read and format.
TEST_F(LibraryLoad, TheResourceLibraryIsMappedAsDataAndItsTextsStillRead) {
  const std::wstring path = ProgramFolder() + L"vexres.dll";
  // The single load expected both from LoadResourceModule and from LoadLocaleResources.
  const Load asData = {path, LOAD_LIBRARY_AS_DATAFILE | LOAD_LIBRARY_AS_IMAGE_RESOURCE};
  ScopedLibraryLoadApiForTest seam(&kWithSearchFlags);

  ScopedLibrary module;
  DWORD error = 1;
  ASSERT_TRUE(LoadResourceModule(ProgramFolder().c_str(), &module, &error)) << error;
  EXPECT_EQ(std::vector<Load>{asData}, g_loads);
  wchar_t text[MAX_PATH] = {};
  // A text is read from the module while it is mapped only as data.
  ASSERT_TRUE(LoadResourceText(module.get(), 4014, text, MAX_PATH));
  EXPECT_STREQ(L"Reboot Required.\r\n", text);
  module.reset();

  g_loads.clear();
  // The reset makes LoadLocaleResources load the module afresh, so its request shows up in
  // g_loads.
  ResetLocaleResourcesForTest();
  ASSERT_TRUE(SetResourceModuleFolder(ProgramFolder().c_str()));
  ASSERT_TRUE(LoadLocaleResources());
  EXPECT_EQ(std::vector<Load>{asData}, g_loads);
  // Fields are year, month, day of week, day, hour, minute, second and milliseconds: 2024-03-05
  // 07:08:09.
  const SYSTEMTIME tuesday = {2024, 3, 2, 5, 7, 8, 9, 0};
  wchar_t formatted[50] = {};
  // A null format and locale type 0 select the module's default date format.
  ASSERT_TRUE(FormatLocalDate(&tuesday, formatted, 50, nullptr, 0));
  EXPECT_STREQ(L"03/05/2024", formatted);
  ASSERT_TRUE(FormatLocalTime(&tuesday, formatted, 50, nullptr));
  EXPECT_STREQ(L"07:08:09", formatted);
}

}  // namespace
