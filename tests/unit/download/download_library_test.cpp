/*
 * Tests how LoadDownloadLibrary binds wirenet.dll from a program folder, and how
 * ReleaseDownloadWorkFolder handles its temp\download work folder. Most tests build their own
 * program folder in a TempFolder. They copy in either the program's own wirenet.dll or a recording
 * double, which writes one line per call to wirenet.dll.record beside it. The checks read that
 * record, ask whether the module is still loaded once the DownloadLibrary leaves scope, and look
 * at the files left behind. The release test alone works on the test program's own folder and
 * removes its temp tree at the end.
 */
#include "download/download_library.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "run/report/error_codes.h"
#include "support/test_support.h"

using testing_support::FileExists;
using testing_support::ProgramFolder;
using testing_support::TempFolder;
using testing_support::WriteText;

namespace {

// A program folder of the test's own; library (a path) is copied in as
// wirenet.dll.
std::wstring MakeFolder(const TempFolder& folder, const std::wstring& library) {
  // An empty path means no library at all, which is the case that must fail with
  // DOWNLOAD_LIBRARY_NOT_LOADED.
  if (!library.empty()) {
    ::CopyFileW(library.c_str(), folder.File(L"wirenet.dll").c_str(), FALSE);
  }
  return folder.path();
}

// A recording wirenet.dll double (tests/support/recording_wirenet.cpp).
std::wstring RecordingLibrary(const wchar_t* variant) {
  return testing_support::Widen(VEXA_RECORDING_WIRENET_DIR) + L"\\" + variant + L"\\wirenet.dll";
}

// What the double recorded in folder: one line per call.
std::string Calls(const TempFolder& folder) {
  // The failure cases compare this with an empty string, so a double that was never called must
  // leave no recorded content.
  std::vector<unsigned char> bytes = testing_support::ReadBytes(folder.File(L"wirenet.dll.record"));
  return std::string(bytes.begin(), bytes.end());
}

// GetModuleHandleW finds only a module already loaded into this process under that path, so this
// tells whether the library is still mapped.
bool IsLoaded(const std::wstring& path) { return ::GetModuleHandleW(path.c_str()) != nullptr; }

TEST(DownloadLibraryTest, BindsTheLibraryAndReusesAnExistingWorkFolder) {
  TempFolder folder;
  std::wstring programFolder = MakeFolder(folder, ProgramFolder() + L"wirenet.dll");
  ASSERT_TRUE(::CreateDirectoryW(folder.File(L"temp").c_str(), nullptr));
  ASSERT_TRUE(::CreateDirectoryW(folder.File(L"temp\\download").c_str(), nullptr));
  // A file already in the work folder shows that binding reuses the folder rather than recreating
  // or emptying it.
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
  // Leaving the scope destroys the DownloadLibrary, which must unload the library; the kept file
  // shows that unloading did not clean the work folder either.
  EXPECT_FALSE(IsLoaded(folder.File(L"wirenet.dll")));
  EXPECT_TRUE(FileExists(folder.File(L"temp\\download\\kept.bin")));
}

TEST(DownloadLibraryTest, HandsTheLibraryItsWorkFolderOnceAndCallsNothingElse) {
  TempFolder folder;
  std::wstring programFolder = MakeFolder(folder, RecordingLibrary(L"all"));
  {
    DownloadLibrary library;
    DWORD error = 0;
    ASSERT_TRUE(LoadDownloadLibrary("test", programFolder.c_str(), &library, &error));
  }
  // Exactly one line is expected, with the work folder's path joined directly onto programFolder,
  // so programFolder must end in a separator.
  EXPECT_EQ(Calls(folder),
            "Setupdatepath " + testing_support::Narrow(programFolder) + "temp\\download\r\n");
}

TEST(DownloadLibraryTest, BindingFailuresHaveTheirCodesAndLeaveNothingLoaded) {
  struct Case {
    const char* what;
    std::wstring library;  // copied in as wirenet.dll; empty: none
    bool workFolderIsAFile;
    DWORD expected;
  };
  const Case cases[] = {
      {"no library", L"", false, DOWNLOAD_LIBRARY_NOT_LOADED},
      // Every entry point but CleanDownTemp: refused before any is called.
      {"one entry point missing", RecordingLibrary(L"download_setupdatepath"), false,
       DOWNLOAD_LIBRARY_ENTRY_POINT_MISSING},
      {"work folder is a file", ProgramFolder() + L"wirenet.dll", true,
       DOWNLOAD_WORK_FOLDER_FAILED},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    TempFolder folder;
    std::wstring programFolder = MakeFolder(folder, c.library);
    // A plain file named download, in the place of the work folder under an existing temp, makes
    // creating that folder fail.
    if (c.workFolderIsAFile) {
      ASSERT_TRUE(::CreateDirectoryW(folder.File(L"temp").c_str(), nullptr));
      ASSERT_TRUE(WriteText(folder.File(L"temp\\download"), "a file"));
    }
    DownloadLibrary library;
    DWORD error = 0;
    EXPECT_FALSE(LoadDownloadLibrary("test", programFolder.c_str(), &library, &error));
    EXPECT_EQ(error, c.expected);
    // Whichever step fails, no module handle is kept, the DLL is not left loaded, and no entry
    // point is called.
    EXPECT_FALSE(library.module.valid());
    EXPECT_FALSE(IsLoaded(folder.File(L"wirenet.dll")));
    EXPECT_EQ(Calls(folder), "");
  }
}

// The library keeps partial downloads as wn<16 hex digits>.part.
TEST(DownloadLibraryTest, ReleasingTheWorkFolderCleansItOnlyWhenAsked) {
  // Its destructor runs even when an ASSERT below returns early, so the program folder's temp tree
  // never outlives the test.
  struct RemovedAfterwards {
    ~RemovedAfterwards() { testing_support::RemoveTree(ProgramFolder() + L"temp"); }
  } programFolderAsFound;
  std::wstring work = ProgramFolder() + L"temp\\download\\";
  std::wstring partial = work + L"wn0123456789abcdef.part";
  ReleaseDownloadWorkFolder(true);  // no work folder yet: nothing to do
  ASSERT_TRUE(::CreateDirectoryW((ProgramFolder() + L"temp").c_str(), nullptr));
  ASSERT_TRUE(::CreateDirectoryW(work.c_str(), nullptr));
  ASSERT_TRUE(WriteText(partial, "partial"));

  // With false the partial download survives; only true removes it.
  ReleaseDownloadWorkFolder(false);
  EXPECT_TRUE(FileExists(partial));
  ReleaseDownloadWorkFolder(true);
  EXPECT_FALSE(FileExists(partial));
  // Releasing does not leave the program folder's own wirenet.dll loaded.
  EXPECT_FALSE(IsLoaded(ProgramFolder() + L"wirenet.dll"));
}

}  // namespace
