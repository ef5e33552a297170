// vexabldn.exe's own resources: the manifest that asks for administrator
// rights and the version record, read back from the built program.
#include <windows.h>

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "platform/scoped_types.h"
#include "support/test_support.h"

namespace {

std::wstring ProgramFile() { return testing_support::ProgramFolder() + L"vexabldn.exe"; }

std::string Manifest() {
  ScopedLibrary program(::LoadLibraryExW(ProgramFile().c_str(), nullptr, LOAD_LIBRARY_AS_DATAFILE));
  if (!program) return std::string();
  HRSRC found = ::FindResourceW(program.get(), CREATEPROCESS_MANIFEST_RESOURCE_ID, RT_MANIFEST);
  if (found == nullptr) return std::string();
  HGLOBAL loaded = ::LoadResource(program.get(), found);
  const char* bytes =
      loaded != nullptr ? static_cast<const char*>(::LockResource(loaded)) : nullptr;
  if (bytes == nullptr) return std::string();
  return std::string(bytes, ::SizeofResource(program.get(), found));
}

std::wstring VersionText(const std::vector<BYTE>& record, const wchar_t* name) {
  wchar_t* value = nullptr;
  UINT length = 0;
  std::wstring path = std::wstring(L"\\StringFileInfo\\040904B0\\") + name;
  if (!::VerQueryValueW(record.data(), path.c_str(), reinterpret_cast<void**>(&value), &length) ||
      value == nullptr) {
    return L"<none>";
  }
  return value;
}

TEST(ProgramResources, ManifestAsksForAdministratorRightsWithoutUiAccess) {
  const std::string manifest = Manifest();
  ASSERT_FALSE(manifest.empty());
  EXPECT_NE(std::string::npos,
            manifest.find(
                "<requestedExecutionLevel level=\"requireAdministrator\" uiAccess=\"false\"/>"));
  for (const char* os :
       {"e2011457-1546-43c5-a5fe-008deee3d3f0", "35138b9a-5d96-4fbd-8e2d-a2440225f93a",
        "4a2f28e3-53b9-4441-ba9c-d69d4a4a6e38", "1f676c76-80e1-4239-95bb-83d0f6d0da78",
        "8e0f7a12-bfb3-4fe8-b9a5-48fd50a15a9a"}) {
    EXPECT_NE(std::string::npos, manifest.find(std::string("<supportedOS Id=\"{") + os + "}\"/>"))
        << os;
  }
}

TEST(ProgramResources, VersionRecordNamesTheProduct) {
  DWORD handle = 0;
  DWORD size = ::GetFileVersionInfoSizeW(ProgramFile().c_str(), &handle);
  ASSERT_GT(size, 0u);
  std::vector<BYTE> record(size);
  ASSERT_TRUE(::GetFileVersionInfoW(ProgramFile().c_str(), 0, size, record.data()));
  EXPECT_EQ(L"Vexa", VersionText(record, L"CompanyName"));
  EXPECT_EQ(L"Vexa endpoint build downloader", VersionText(record, L"ProductName"));
  EXPECT_EQ(L"1.0.0.0", VersionText(record, L"ProductVersion"));
  EXPECT_EQ(L"vexabldn.exe", VersionText(record, L"OriginalFilename"));

  VS_FIXEDFILEINFO* fixed = nullptr;
  UINT length = 0;
  ASSERT_TRUE(::VerQueryValueW(record.data(), L"\\", reinterpret_cast<void**>(&fixed), &length));
  EXPECT_EQ(VS_FFI_SIGNATURE, fixed->dwSignature);
  EXPECT_EQ(MAKELONG(0, 1), fixed->dwFileVersionMS) << "1.0";
  EXPECT_EQ(0u, fixed->dwFileVersionLS);
  EXPECT_EQ(static_cast<DWORD>(VFT_APP), fixed->dwFileType);
}

}  // namespace
