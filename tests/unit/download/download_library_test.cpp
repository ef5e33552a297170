#include "download/download_library.h"

#include <gtest/gtest.h>

#include <string>

#include "download/download_errors.h"
#include "support/test_support.h"

using testing_support::FileExists;
using testing_support::ProgramFolder;
using testing_support::TempFolder;
using testing_support::WriteText;

namespace {

// A program folder of the test's own; library is copied in as wirenet.dll.
std::wstring MakeFolder(const TempFolder& folder, const wchar_t* library) {
  if (library != nullptr) {
    ::CopyFileW((ProgramFolder() + library).c_str(), folder.File(L"wirenet.dll").c_str(), FALSE);
  }
  return folder.path();
}

bool IsLoaded(const std::wstring& path) { return ::GetModuleHandleW(path.c_str()) != nullptr; }

TEST(DownloadLibraryTest, BindsTheLibraryAndReusesAnExistingWorkFolder) {
  TempFolder folder;
  std::wstring programFolder = MakeFolder(folder, L"wirenet.dll");
  ASSERT_TRUE(::CreateDirectoryW(folder.File(L"temp").c_str(), nullptr));
  ASSERT_TRUE(::CreateDirectoryW(folder.File(L"temp\\download").c_str(), nullptr));
  ASSERT_TRUE(WriteText(folder.File(L"temp\\download\\kept.bin"), "the library's"));
  {
    DownloadLibrary library;
    DWORD error = 0;
    ASSERT_TRUE(LoadDownloadLibrary("test", programFolder.c_str(), &library, &error));
    EXPECT_EQ(error, 0u);
    EXPECT_NE(library.pfnCleanDownTemp, nullptr);
    EXPECT_NE(library.pfnCVDownloadFileEx, nullptr);
    EXPECT_TRUE(IsLoaded(folder.File(L"wirenet.dll")));
  }
  EXPECT_FALSE(IsLoaded(folder.File(L"wirenet.dll")));
  EXPECT_TRUE(FileExists(folder.File(L"temp\\download\\kept.bin")));
}

TEST(DownloadLibraryTest, BindingFailuresHaveTheirCodesAndLeaveNothingLoaded) {
  struct Case {
    const wchar_t* library;  // copied in as wirenet.dll
    bool workFolderIsAFile;
    DWORD expected;
  };
  const Case cases[] = {
      {nullptr, false, DOWNLOAD_LIBRARY_NOT_LOADED},
      {L"vexres.dll", false, DOWNLOAD_LIBRARY_ENTRY_POINT_MISSING},  // no entry points
      {L"wirenet.dll", true, DOWNLOAD_WORK_FOLDER_FAILED},
  };
  for (const Case& c : cases) {
    TempFolder folder;
    std::wstring programFolder = MakeFolder(folder, c.library);
    if (c.workFolderIsAFile) {
      ASSERT_TRUE(::CreateDirectoryW(folder.File(L"temp").c_str(), nullptr));
      ASSERT_TRUE(WriteText(folder.File(L"temp\\download"), "a file"));
    }
    DownloadLibrary library;
    DWORD error = 0;
    EXPECT_FALSE(LoadDownloadLibrary("test", programFolder.c_str(), &library, &error));
    EXPECT_EQ(error, c.expected);
    EXPECT_FALSE(library.module.valid());
    EXPECT_FALSE(IsLoaded(folder.File(L"wirenet.dll")));
  }
}

// The library keeps partial downloads as wn<16 hex digits>.part.
TEST(DownloadLibraryTest, ReleasingTheWorkFolderCleansItOnlyWhenAsked) {
  struct RemovedAfterwards {
    ~RemovedAfterwards() { testing_support::RemoveTree(ProgramFolder() + L"temp"); }
  } programFolderAsFound;
  std::wstring work = ProgramFolder() + L"temp\\download\\";
  std::wstring partial = work + L"wn0123456789abcdef.part";
  ReleaseDownloadWorkFolder(true);  // no work folder yet: nothing to do
  ASSERT_TRUE(::CreateDirectoryW((ProgramFolder() + L"temp").c_str(), nullptr));
  ASSERT_TRUE(::CreateDirectoryW(work.c_str(), nullptr));
  ASSERT_TRUE(WriteText(partial, "partial"));

  ReleaseDownloadWorkFolder(false);
  EXPECT_TRUE(FileExists(partial));
  ReleaseDownloadWorkFolder(true);
  EXPECT_FALSE(FileExists(partial));
  EXPECT_FALSE(IsLoaded(ProgramFolder() + L"wirenet.dll"));
}

}  // namespace
