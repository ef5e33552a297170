/*
 * Checks that the product folder is read from the machine-wide App Paths entry for Scanner.exe,
 * and that the client version is looked up beside the program first and then in that folder. A
 * helper object owns the registry key and deletes it when built and when destroyed, so the test
 * starts and ends without it. The single case walks the entry through a missing key, a missing
 * value, a wrong type, a too-long path and valid paths, checking GetProductFolderFromAppPaths
 * after each. It then writes version files in both folders and removes them one by one to see
 * which file CFGetClientVersion reads, with ResetProductInfoCheckForTest called at both ends.
 */
#include "platform/app_paths.h"

#include <gtest/gtest.h>

#include <cwctype>
#include <string>

#include "platform/client_version.h"
#include "platform/product_info_file.h"
#include "product_info_fixture.h"
#include "support/test_support.h"

using namespace testing_support;

namespace {

// Every call below opens this relative to HKEY_LOCAL_MACHINE. Only a Path value is ever written
// under it, so RegDeleteKeyW, which removes only keys without subkeys, can always delete it.
const wchar_t kScannerKey[] =
    L"SOFTWARE\\Microsoft\\Windows\\CurrentVersion\\App Paths\\Scanner.exe";

// The App Paths entry is machine-wide in the test prefix: it is removed on
// entry and again on leaving, also when an assertion ends the test early.
class ScannerAppPathsEntry {
 public:
  ScannerAppPathsEntry() { Remove(); }
  ~ScannerAppPathsEntry() { Remove(); }
  ScannerAppPathsEntry(const ScannerAppPathsEntry&) = delete;
  ScannerAppPathsEntry& operator=(const ScannerAppPathsEntry&) = delete;

  bool SetPath(const std::wstring& path) {
    // The byte count includes the terminating null: "C:\\x" is 4 characters, so 5 * 2 = 10 bytes.
    return Set(REG_SZ, path.c_str(), static_cast<DWORD>((path.size() + 1) * sizeof(wchar_t)));
  }
  // Creates the key if it is absent and writes Path with any type and raw bytes, so the test can
  // also store a value that is not text; returns false if either registry call fails.
  bool Set(DWORD type, const void* data, DWORD bytes) {
    HKEY key = nullptr;
    if (::RegCreateKeyExW(HKEY_LOCAL_MACHINE, kScannerKey, 0, nullptr, 0, KEY_SET_VALUE, nullptr,
                          &key, nullptr) != ERROR_SUCCESS) {
      return false;
    }
    LONG result = ::RegSetValueExW(key, L"Path", 0, type, static_cast<const BYTE*>(data), bytes);
    ::RegCloseKey(key);
    return result == ERROR_SUCCESS;
  }
  // Leaves the key present with no Path value; Remove first drops any Path value left by an
  // earlier step.
  bool CreateWithoutValue() {
    Remove();
    HKEY key = nullptr;
    if (::RegCreateKeyExW(HKEY_LOCAL_MACHINE, kScannerKey, 0, nullptr, 0, KEY_SET_VALUE, nullptr,
                          &key, nullptr) != ERROR_SUCCESS) {
      return false;
    }
    ::RegCloseKey(key);
    return true;
  }
  // The result is ignored, so deleting an absent key is harmless, which the constructor relies on.
  void Remove() { ::RegDeleteKeyW(HKEY_LOCAL_MACHINE, kScannerKey); }
};

std::wstring Upper(std::wstring text) {
  for (wchar_t& c : text) c = static_cast<wchar_t>(std::towupper(c));
  return text;
}

// "<failed>" marks a false return. size is passed as the capacity and may be below the array's
// length, so the test can probe exact fits.
std::wstring ProductFolder(DWORD size = MAX_PATH) {
  wchar_t folder[MAX_PATH] = L"unchanged";
  if (!GetProductFolderFromAppPaths(folder, size)) return L"<failed>";
  return folder;
}

}  // namespace

// Everything that writes the Scanner.exe entry lives in this one case, so
// that no two test processes write it at once.
TEST(AppPaths, ProductFolderAndClientVersionFollowTheRegisteredFolder) {
  ResetProductInfoCheckForTest();
  ScannerAppPathsEntry entry;
  const std::wstring programFolder = ProgramFolder();
  // Later the program folder is joined with a bare file name, so it is taken to end in a
  // backslash.
  ASSERT_NE(L"", programFolder);

  // Product folder.
  EXPECT_EQ(L"<failed>", ProductFolder()) << "no key";
  ASSERT_TRUE(entry.CreateWithoutValue());
  EXPECT_EQ(L"<failed>", ProductFolder()) << "no Path value";
  const DWORD number = 5;
  ASSERT_TRUE(entry.Set(REG_DWORD, &number, sizeof number));
  EXPECT_EQ(L"<failed>", ProductFolder()) << "Path is no text";
  // 3 + 300 = 303 characters is more than MAX_PATH, so the call must fail rather than return the
  // first 259.
  ASSERT_TRUE(entry.SetPath(L"C:\\" + std::wstring(300, L'a')));
  EXPECT_EQ(L"<failed>", ProductFolder()) << "a registered path too long is refused, not cut";

  const std::wstring other = L"C:\\Program Files\\Corvane Scanner";
  ASSERT_TRUE(entry.SetPath(other));
  EXPECT_EQ(other, ProductFolder()) << "the registered folder wins over the program's";
  // The length plus one for the terminator; one character less must fail.
  const DWORD fits = static_cast<DWORD>(other.size() + 1);
  EXPECT_EQ(other, ProductFolder(fits));
  EXPECT_EQ(L"<failed>", ProductFolder(fits - 1)) << "buffer one character short";

  // Registered in upper case; the expected result is the program folder as ProgramFolder spells
  // it, not the registry's spelling.
  ASSERT_TRUE(entry.SetPath(Upper(programFolder)));
  EXPECT_EQ(programFolder, ProductFolder()) << "the program folder in its own spelling";

  // Client version: beside the program first, then in the registered folder
  // (registered, as usual, without a trailing backslash).
  TempFolder productFolder;
  // The two files carry different numbers, so the result shows which folder was read.
  const std::wstring besideProgram = programFolder + L"MSICONF.DAT";
  const std::wstring inProduct = productFolder.File(L"MSICONF.DAT");
  ASSERT_TRUE(WriteBytes(besideProgram, ProductInfoFile(ProductRecord(10, 13))));
  ASSERT_TRUE(WriteBytes(inProduct, ProductInfoFile(ProductRecord(7, 60))));
  std::wstring registered = productFolder.path();
  // The temp path ends in a backslash; dropping it makes the lookup add its own separator.
  registered.pop_back();
  ASSERT_TRUE(entry.SetPath(registered));

  WORD major = 0;
  WORD minor = 0;
  // Both files exist, and the one beside the program wins: 10.13.
  ASSERT_TRUE(CFGetClientVersion(&major, &minor));
  EXPECT_EQ(10, major);
  EXPECT_EQ(13, minor);

  // With that file gone, the lookup falls back to the registered folder: 7.60.
  ASSERT_TRUE(::DeleteFileW(besideProgram.c_str()));
  ASSERT_TRUE(CFGetClientVersion(&major, &minor));
  EXPECT_EQ(7, major);
  EXPECT_EQ(60, minor);

  ASSERT_TRUE(::DeleteFileW(inProduct.c_str()));
  EXPECT_FALSE(CFGetClientVersion(&major, &minor)) << "no file in either folder";
  // The file is back in the product folder, but without the key that folder can no longer be
  // found.
  ASSERT_TRUE(WriteBytes(inProduct, ProductInfoFile(ProductRecord(7, 60))));
  entry.Remove();
  EXPECT_FALSE(CFGetClientVersion(&major, &minor)) << "no file beside the program, no key";
  EXPECT_FALSE(CFGetClientVersion(nullptr, &minor));
  EXPECT_FALSE(CFGetClientVersion(&major, nullptr));
  ResetProductInfoCheckForTest();
}
