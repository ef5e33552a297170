// The build manifest vexadef.ini and the service-pack manifests, with their
// optional SHA-256 values (one section of vexadef.ini has none), damaged in
// every way the generator knows: each reader ends with its documented
// failure or with a record whose every field is what the file says, cut and
// converted as documented.
#include <cstring>
#include <cwchar>

#include "integrity/build_manifest.h"
#include "integrity/package_manifest.h"
#include "mutation/mutation_fixture.h"
#include "platform/os_version.h"
#include "platform/plain_file_name.h"

using namespace mutation;

namespace {

const char kBuildManifest[] =
    "[CVAV32]\r\nfilename=cvav32_setup.exe\r\nfilelength=1048576\r\n"
    "checksum=0123456789abcdef0123456789abcdef\r\n"
    "sha256=0123456789abcdef0123456789abcdef0123456789abcdef0123456789abcdef\r\n"
    "[CVAV64]\r\nfilename=cvav64_setup.exe\r\nfilelength=2097152\r\n"
    "checksum=fedcba9876543210fedcba9876543210\r\n"
    "sha256=FEDCBA9876543210FEDCBA9876543210FEDCBA9876543210FEDCBA9876543210\r\n"
    "[CLAGNT32]\r\nfilename=clagnt32.exe\r\nfilelength=524288\r\n"
    "checksum=00112233445566778899aabbccddeeff\r\n"
    "sha256=00112233445566778899aabbccddeeff00112233445566778899AABBCCDDEEFF\r\n"
    "[CLAGNT64]\r\nfilename=clagnt64.exe\r\nfilelength=786432\r\n"
    "checksum=ffeeddccbbaa99887766554433221100\r\n"
    "[UA_DATA_SECTION]\r\nUA_USE_ALT_DOWN_LOC=1\r\n";

const char kServicePackManifest[] =
    "[download]\r\nsvpack=capatch.exe\r\n"
    "[filelength]\r\nsvpack=0001A2B3\r\n"
    "[checksum1]\r\nsvpack=89ABCDEF\r\n"
    "[checksum2]\r\nsvpack=0123456789abcdef0123456789abcdef\r\n"
    "[sha256]\r\nsvpack=89abcdef0123456789abcdef0123456789abcdef0123456789abcdef01234567\r\n";

constexpr size_t kFileNameMax = 259;
const DWORD kUntouched = 0xA5A5A5A5;

Bytes Text(const char* text) { return Bytes(text, text + std::strlen(text)); }

// The first 32 characters of an MD5 value as the record keeps them; for
// text that is not ASCII only the length is known.
void ExpectMd5Text(const std::wstring& value, const char* md5Text, const std::string& label) {
  ASSERT_LE(std::strlen(md5Text), 32u) << label;
  const std::wstring head = value.substr(0, 32);
  if (IsAscii(head)) {
    EXPECT_EQ(testing_support::Narrow(head), md5Text) << label;
  }
}

// The optional SHA-256 as the record keeps it: none for an empty value, the
// digest for exactly 64 hexadecimal digits, else a value no file passes.
void ExpectSha256(const std::wstring& value, const ManifestSha256& sha256,
                  const std::string& label) {
  if (value.empty()) {
    EXPECT_EQ(Sha256Expectation::kNone, sha256.expectation) << label;
    return;
  }
  if (value.size() != 64 || std::wcsspn(value.c_str(), L"0123456789abcdefABCDEF") != 64) {
    EXPECT_EQ(Sha256Expectation::kUnusable, sha256.expectation) << label;
    return;
  }
  ASSERT_EQ(Sha256Expectation::kDigest, sha256.expectation) << label;
  for (size_t i = 0; i < kSha256DigestSize; ++i) {
    EXPECT_EQ(std::wcstoul(value.substr(2 * i, 2).c_str(), nullptr, 16), sha256.digest[i])
        << label << " byte " << i;
  }
}

// A file name that GetBuildInfo and the package readers take: not empty, at
// most 259 characters, a plain name (nothing that leads out of the folder
// it is stored in or names a device), a program (".exe", not followed by a
// dot or blank that Windows would drop) and no file of the suite (its list
// and its aliases are the platform's, tested with it).
bool IsTakenFileName(const std::wstring& name) {
  if (name.empty() || name.size() > kFileNameMax || name == L"." || name == L"..") return false;
  if (name.size() <= 4 || _wcsicmp(name.c_str() + name.size() - 4, L".exe") != 0) return false;
  if (IsSuiteFileName(name.c_str())) return false;
  for (wchar_t c : name) {
    if (c < 0x20 || std::wcschr(L"\\/:*?\"<>|", c) != nullptr) return false;
  }
  std::wstring base = name.substr(0, name.find(L'.'));
  while (!base.empty() && base.back() == L' ') base.pop_back();
  for (wchar_t& c : base) c = static_cast<wchar_t>(towupper(c));
  static const wchar_t* const kDevices[] = {
      L"CON",       L"PRN",       L"AUX",       L"NUL",       L"CONIN$",    L"CONOUT$",
      L"COM\u00B9", L"COM\u00B2", L"COM\u00B3", L"LPT\u00B9", L"LPT\u00B2", L"LPT\u00B3",
      L"COM1",      L"COM2",      L"COM3",      L"COM4",      L"COM5",      L"COM6",
      L"COM7",      L"COM8",      L"COM9",      L"LPT1",      L"LPT2",      L"LPT3",
      L"LPT4",      L"LPT5",      L"LPT6",      L"LPT7",      L"LPT8",      L"LPT9"};
  for (const wchar_t* device : kDevices) {
    if (base == device) return false;
  }
  return true;
}

// A hexadecimal field read with "%08X": when the value starts with eight hex
// digits it is their number; when it starts with no digit, sign or blank the
// field stays as it was; anything else only has to end.
void ExpectHexField(const std::wstring& value, DWORD field, const std::string& label) {
  if (value.size() >= 8 && std::wcsspn(value.c_str(), L"0123456789abcdefABCDEF") >= 8) {
    EXPECT_EQ(std::wcstoul(value.substr(0, 8).c_str(), nullptr, 16), field) << label;
  } else if (value.empty() ||
             !(iswxdigit(value[0]) || value[0] == L'-' || value[0] == L'+' || iswspace(value[0]))) {
    EXPECT_EQ(kUntouched, field) << label;
  }
}

class ManifestMutationTest : public MutationTest {
 protected:
  std::wstring Path() const { return folder_.File(L"vexadef.ini"); }
};

void CheckBuildInfo(const std::wstring& path, BOOL clientAgent, const std::string& label) {
  const bool is64Bit = Is64BitOS();
  const wchar_t* section =
      clientAgent ? (is64Bit ? L"CLAGNT64" : L"CLAGNT32") : (is64Bit ? L"CVAV64" : L"CVAV32");
  const std::wstring name = ProfileText(path, section, L"filename", 4 * MAX_PATH);
  const std::wstring length = ProfileText(path, section, L"filelength", MAX_PATH);
  const std::wstring checksum = ProfileText(path, section, L"checksum", MAX_PATH);
  const std::wstring sha256 = ProfileText(path, section, L"sha256", 4 * MAX_PATH);

  BuildFileInfo info;
  std::memset(&info, 0, sizeof info);
  info.fileLength = kUntouched;
  const BOOL ok = GetBuildInfo(clientAgent, path.c_str(), &info);
  const bool expected = IsTakenFileName(name) && !length.empty() && !checksum.empty();
  ASSERT_EQ(expected, ok != FALSE) << label;
  ASSERT_LE(std::wcslen(info.fileName), kFileNameMax) << label;
  if (!ok) return;
  EXPECT_EQ(name, info.fileName) << label;
  EXPECT_EQ(static_cast<DWORD>(DecimalReading(length, 2147483647LL)), info.fileLength) << label;
  ExpectMd5Text(checksum, info.md5Text, label);
  ExpectSha256(sha256, info.sha256, label);
}

TEST_F(ManifestMutationTest, BuildManifestReadersEndAsDocumented) {
  VariantSet set(Text(kBuildManifest), Shape::kIni, 0x5EED0001, RandomVariantCount(400));
  UntouchedPlaces places({folder_.path()});
  RunVariants("vexadef.ini", set, &places, [&](const Variant& variant, const std::string& label) {
    ASSERT_TRUE(WriteVariantFile(Path(), variant.bytes)) << label;
    CheckBuildInfo(Path(), FALSE, label);
    CheckBuildInfo(Path(), TRUE, label);
    EXPECT_EQ(
        ::GetPrivateProfileIntW(L"UA_DATA_SECTION", L"UA_USE_ALT_DOWN_LOC", 0, Path().c_str()) == 1,
        IsAltDownloadLocationAllowed(Path().c_str()))
        << label;
  });
}

// The client-agent manifest through the package reader: sections by name,
// decimal length, the CRC-32 field left alone; "config" opens nothing.
TEST_F(ManifestMutationTest, ClientAgentManifestThroughPackageReaderEndsAsDocumented) {
  VariantSet set(Text(kBuildManifest), Shape::kIni, 0x5EED0002, RandomVariantCount(200));
  UntouchedPlaces places({folder_.path()});
  RunVariants(
      "vexadef.ini (packages)", set, &places,
      [&](const Variant& variant, const std::string& label) {
        ASSERT_TRUE(WriteVariantFile(Path(), variant.bytes)) << label;
        for (const wchar_t* section : {L"CLAGNT32", L"CVAV32", L"config", L"CONFIG"}) {
          const std::wstring name = ProfileText(Path(), section, L"filename", 4 * MAX_PATH);
          const std::wstring length = ProfileText(Path(), section, L"filelength", 512);
          const std::wstring checksum = ProfileText(Path(), section, L"checksum", 512);
          const std::wstring sha256 = ProfileText(Path(), section, L"sha256", 4 * MAX_PATH);
          PackageFileInfo info;
          std::memset(&info, 0, sizeof info);
          info.crc32 = kUntouched;
          info.fileLength = kUntouched;
          DWORD error = kUntouched;
          const BOOL ok = GetServicePackInfoEx(Path().c_str(), section, &info, &error);
          EXPECT_EQ(kUntouched, info.crc32) << label;
          if (_wcsicmp(section, L"config") == 0) {
            EXPECT_TRUE(ok) << label;
            EXPECT_STREQ(L"clagnt.dat", info.fileName) << label;
            EXPECT_EQ(kUntouched, info.fileLength) << label;
            continue;
          }
          const bool expected = IsTakenFileName(name) && !length.empty() && !checksum.empty();
          ASSERT_EQ(expected, ok != FALSE) << label;
          if (!ok) {
            EXPECT_EQ(591u, error) << label;
            continue;
          }
          EXPECT_EQ(kUntouched, error) << label;
          EXPECT_EQ(name, info.fileName) << label;
          EXPECT_EQ(static_cast<DWORD>(DecimalReading(length, 2147483647LL)), info.fileLength)
              << label;
          ExpectMd5Text(checksum, info.md5Text, label);
          ExpectSha256(sha256, info.sha256, label);
        }
      });
}

TEST_F(ManifestMutationTest, ServicePackManifestReaderEndsAsDocumented) {
  VariantSet set(Text(kServicePackManifest), Shape::kIni, 0x5EED0003, RandomVariantCount(400));
  UntouchedPlaces places({folder_.path()});
  const std::wstring path = folder_.File(L"capatch.ini");
  RunVariants("capatch.ini", set, &places, [&](const Variant& variant, const std::string& label) {
    ASSERT_TRUE(WriteVariantFile(path, variant.bytes)) << label;
    const std::wstring name = ProfileText(path, L"download", L"svpack", 4 * MAX_PATH);
    const std::wstring length = ProfileText(path, L"filelength", L"svpack", 512);
    const std::wstring crc = ProfileText(path, L"checksum1", L"svpack", 512);
    const std::wstring md5 = ProfileText(path, L"checksum2", L"svpack", 512);
    const std::wstring sha256 = ProfileText(path, L"sha256", L"svpack", 4 * MAX_PATH);
    PackageFileInfo info;
    std::memset(&info, 0, sizeof info);
    info.crc32 = kUntouched;
    info.fileLength = kUntouched;
    DWORD error = kUntouched;
    const BOOL ok = GetServicePackName(path.c_str(), L"svpack", &info, &error);
    const bool expected = IsTakenFileName(name) && !length.empty() && !crc.empty() && !md5.empty();
    ASSERT_EQ(expected, ok != FALSE) << label;
    ASSERT_LE(std::wcslen(info.fileName), kFileNameMax) << label;
    if (!ok) {
      EXPECT_EQ(591u, error) << label;
      return;
    }
    EXPECT_EQ(kUntouched, error) << label;
    EXPECT_EQ(name, info.fileName) << label;
    ExpectHexField(length, info.fileLength, label);
    ExpectHexField(crc, info.crc32, label);
    ExpectMd5Text(md5, info.md5Text, label);
    ExpectSha256(sha256, info.sha256, label);
  });
}

}  // namespace

namespace {

// A manifest names a program that the program stores in its build folder and
// fetches from beside the manifest: a name that leads elsewhere, opens a
// device or names a file of the suite was once taken as it stood (the build folder's manifest
// naming COM1 hung the build check; "..\" names wrote and deleted outside the folder).
TEST_F(ManifestMutationTest, FileNamesThatLeaveTheFolderOrNameADeviceAreRefused) {
  struct Case {
    const char* name;
    bool taken;
  } cases[] = {
      {"setup.exe", true},
      {"a b.exe", true},
      {"console.exe", true},
      {"com10.exe", true},
      {"lpt0.exe", true},
      {"nul_setup.exe", true},
      {"..\\..\\x.exe", false},
      {"..\\clagnt.dat", false},
      {"sub\\x.exe", false},
      {"sub/x.exe", false},
      {"C:\\x.exe", false},
      {"\\\\host\\s\\x.exe", false},
      {"x.exe:stream", false},
      {"x*.exe", false},
      {"x?.exe", false},
      {"..", false},
      {".", false},
      {"CON", false},
      {"con.exe", false},
      {"NUL .txt", false},
      {"CONIN$", false},
      {"COM1", false},
      {"com9.log", false},
      {"LPT1", false},
      {"COM\xB9", false},
      {"tab\x01name", false},
      // Files of the suite beside the program, which a manifest once
      // replaced (or deleted when the check failed), their aliases, names
      // that Windows cuts to theirs, and anything that is no program.
      {"crypt32.dll", false},
      {"vexamisc.dll", false},
      {"clagnt.dat", false},
      {"scanchk.dat", false},
      {"vexasrvc.exe", false},
      {"VEXABLDN.EXE", false},
      {"VEXAMI~1.DLL", false},
      {"VEXA~Q1X.EXE", false},
      {"setup.exe.", false},
      {"setup.dll", false},
      {"SETUP.EXE", true},
  };
  for (const Case& c : cases) {
    const std::string name = c.name;
    const std::string label = "name " + name;
    std::string manifest;
    for (const char* section : {"CVAV32", "CVAV64", "CLAGNT32", "CLAGNT64"}) {
      manifest += std::string("[") + section + "]\r\nfilename=" + name +
                  "\r\nfilelength=10\r\nchecksum=0123456789abcdef0123456789abcdef\r\n";
    }
    ASSERT_TRUE(WriteVariantFile(Path(), Text(manifest.c_str())));
    BuildFileInfo build;
    std::memset(&build, 0, sizeof build);
    EXPECT_EQ(c.taken, GetBuildInfo(FALSE, Path().c_str(), &build) != FALSE) << label;
    if (!c.taken) {
      EXPECT_STREQ(L"", build.fileName) << label << ": a refused name stays behind";
    }
    PackageFileInfo package;
    std::memset(&package, 0, sizeof package);
    DWORD error = 0;
    EXPECT_EQ(c.taken, GetServicePackInfoEx(Path().c_str(), L"CLAGNT32", &package, &error) != FALSE)
        << label;
    EXPECT_EQ(c.taken ? 0u : 591u, error) << label;

    const std::wstring servicePack = folder_.File(L"capatch.ini");
    ASSERT_TRUE(WriteVariantFile(servicePack,
                                 Text(("[download]\r\nsvpack=" + name +
                                       "\r\n[filelength]\r\nsvpack=0000000A\r\n"
                                       "[checksum1]\r\nsvpack=00000001\r\n"
                                       "[checksum2]\r\nsvpack=0123456789abcdef0123456789abcdef\r\n")
                                          .c_str())));
    std::memset(&package, 0, sizeof package);
    error = 0;
    EXPECT_EQ(c.taken,
              GetServicePackName(servicePack.c_str(), L"svpack", &package, &error) != FALSE)
        << label;
    EXPECT_EQ(c.taken ? 0u : 591u, error) << label;
  }
}

}  // namespace
