// The tenant configuration file: read, parsed, changed and written back.
#include <windows.h>
#include <sddl.h>

#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "agent/tenant/tenant_client_info.h"
#include "agent/tenant/tenant_write.h"
#include "tenant_test_support.h"

using namespace testing_support;
using tenant_test::TenantTest;

namespace {

// A file as an agent leaves it, with keys this program does not know.
const char kAgentJson[] =
    "{\"tenantId\":\"TEN-42\",\"validityPeriod\":86400123,\"password\":\"s3cr3t-Pass\","
    "\"groupId\":\"G-7\",\"groupName\":\"Accounts\",\"clientDefaultHeartBeatInterval\":300,"
    "\"buildURL\":\"https://build.example/b\","
    "\"clientInstallationPath\":\"C:\\\\Program Files\\\\Caf\\u00e9 Agent\","
    "\"isProxySet\":true,\"proxyServer\":\"proxy.lan\",\"proxyPort\":3128,"
    "\"proxyUserName\":\"bob\",\"proxyPassword\":\"Pr0xy-Secret\",\"ptpSts\":2,"
    "\"cdnURL\":\"https://cdn.example/\",\"detectOtherAV\":1,"
    "\"futureSetting\":{\"nested\":[1,2,3]},\"futureFlag\":false}";

// Gives each test one file path in the base fixture's temporary folder; StoreJson and LoadJson
// from TenantTest seal and open that file through the program's cipher.
class TenantFileTest : public TenantTest {
 protected:
  void SetUp() override {
    TenantTest::SetUp();
    path_ = folder_.File(L"clagnt.dat");
  }
  // Parses JSON text directly, skipping the file and the cipher, for cases that concern only the
  // parser.
  bool Parse(const std::string& json, TenantClientInfo* record) {
    return ParseTenantClientInfo(json.c_str(), record);
  }
  std::wstring path_;
};

// The file's DACL as SDDL text, as the platform reports it.
std::wstring DaclText(const std::wstring& path) {
  // GetFileSecurityW is called twice: the first call, with no buffer, only reports the size
  // needed. A zero size or a failed second call yields an empty string, which callers treat as no
  // result.
  DWORD needed = 0;
  ::GetFileSecurityW(path.c_str(), DACL_SECURITY_INFORMATION, nullptr, 0, &needed);
  std::vector<BYTE> descriptor(needed);
  if (needed == 0 || !::GetFileSecurityW(path.c_str(), DACL_SECURITY_INFORMATION, descriptor.data(),
                                         needed, &needed)) {
    return L"";
  }
  wchar_t* text = nullptr;
  // The conversion allocates the SDDL text itself, so it is copied into the result and then
  // released with LocalFree.
  if (!::ConvertSecurityDescriptorToStringSecurityDescriptorW(
          descriptor.data(), SDDL_REVISION_1, DACL_SECURITY_INFORMATION, &text, nullptr)) {
    return L"";
  }
  std::wstring result(text);
  ::LocalFree(text);
  return result;
}

}  // namespace

TEST_F(TenantFileTest, ParseFillsTheRecordFromTheFile) {
  StoreJson(path_, kAgentJson);
  // The file is read in two steps, as the program does: decipher into a buffer of kTenantTextSize,
  // then parse that text.
  std::vector<char> json(kTenantTextSize, '\0');
  ASSERT_TRUE(ReadTenantClientInfo(path_.c_str(), json.data(), kTenantTextSize));
  TenantClientInfo r;
  ASSERT_TRUE(ParseTenantClientInfo(json.data(), &r));
  EXPECT_STREQ(r.tenantId, "TEN-42");
  EXPECT_TRUE(r.hasValidityPeriod);
  // validityPeriod is the stored number divided by 1000 with the remainder dropped (86400123 gives
  // 86400). validityPeriodStored keeps 86400123, so a later write can give back the exact number.
  EXPECT_EQ(r.validityPeriod, 86400);
  EXPECT_EQ(r.validityPeriodStored, 86400123);
  EXPECT_TRUE(r.hasPassword);
  EXPECT_STREQ(r.password, "s3cr3t-Pass");
  EXPECT_STREQ(r.groupId, "G-7");
  EXPECT_STREQ(r.groupName, "Accounts");
  EXPECT_EQ(r.clientDefaultHeartBeatInterval, 300);
  EXPECT_STREQ(r.buildURL, L"https://build.example/b");
  EXPECT_STREQ(r.clientInstallationPath, L"C:\\Program Files\\Caf\u00e9 Agent");
  EXPECT_TRUE(r.isProxySet);
  EXPECT_STREQ(r.proxyServer, L"proxy.lan");
  EXPECT_EQ(r.proxyPort, 3128);
  EXPECT_STREQ(r.proxyUserName, L"bob");
  EXPECT_STREQ(r.proxyPassword, L"Pr0xy-Secret");
  // A file with no locale key yields "en".
  EXPECT_STREQ(r.locale, "en") << "absent locale";
  EXPECT_EQ(r.ptpSts, 2);
  EXPECT_STREQ(r.cdnURL, "https://cdn.example/");
}

TEST_F(TenantFileTest, OnlyTenantIdIsRequired) {
  TenantClientInfo r;
  // Only tenantId has to be present. The flags for an absent validityPeriod and password stay
  // false, and absent text and numbers come out empty or zero.
  ASSERT_TRUE(Parse("{\"tenantId\":\"T\",\"locale\":\"de-DE\"}", &r));
  EXPECT_FALSE(r.hasValidityPeriod);
  EXPECT_FALSE(r.hasPassword);
  EXPECT_STREQ(r.locale, "de-DE");
  EXPECT_STREQ(r.proxyServer, L"");
  EXPECT_EQ(r.proxyPort, 0);
}

TEST_F(TenantFileTest, ParseRefusesRecordsItCannotHold) {
  // Each case breaks one rule: text that is empty or not JSON, a top-level value that is not an
  // object, a tenantId that is missing, empty, null, not a string, or 40 characters long (too long
  // once its terminator is added), optional keys of the wrong type, and ports of 70000 and -1.
  const char* const cases[] = {
      "",
      "not json",
      "[1,2]",
      "\"tenantId\"",
      "{}",
      "{\"tenantId\":\"\"}",
      "{\"tenantId\":7}",
      "{\"tenantId\":\"0123456789012345678901234567890123456789\"}",  // 40 + terminator
      "{\"tenantId\":\"T\",\"proxyPort\":\"3128\"}",
      "{\"tenantId\":\"T\",\"proxyPort\":70000}",
      "{\"tenantId\":\"T\",\"proxyPort\":-1}",
      "{\"tenantId\":\"T\",\"validityPeriod\":\"86400000\"}",
      "{\"tenantId\":\"T\",\"isProxySet\":\"yes\"}",
      "{\"tenantId\":null}",
      "{\"tenantId\":\"T\",\"locale\":7}",
  };
  for (const char* json : cases) {
    SCOPED_TRACE(json);
    TenantClientInfo r;
    // The record is first filled with 0x5A, so an empty tenantId after a failure shows that the
    // parser cleared the record. A record left half-filled from before would fail this check.
    std::memset(&r, 0x5A, sizeof r);
    EXPECT_FALSE(Parse(json, &r));
    EXPECT_EQ(r.tenantId[0], '\0') << "no half-filled record";
  }
}

// Files the agent writes and reads, which the upgrade must take as they
// are: null in a known key, longer language tags, and values the program
// never writes back that it cannot hold (left empty, with a warning).
TEST_F(TenantFileTest, ParseAcceptsWhatTheAgentMayWrite) {
  // A cdnURL of 1024 bytes is more than the record's field holds; the expectations below require
  // it to come out empty.
  const std::string longUrl(1024, 'u');
  struct Case {
    const char* name;
    std::string json;
    const char* locale;
  } const cases[] = {
      {"null in every optional key",
       "{\"tenantId\":\"T\",\"validityPeriod\":null,\"password\":null,\"groupId\":null,"
       "\"groupName\":null,\"clientDefaultHeartBeatInterval\":null,\"buildURL\":null,"
       "\"clientInstallationPath\":null,\"isProxySet\":null,\"proxyServer\":null,"
       "\"proxyPort\":null,\"proxyUserName\":null,\"proxyPassword\":null,\"locale\":null,"
       "\"ptpSts\":null,\"cdnURL\":null}",
       "en"},
      {"language with a region", "{\"tenantId\":\"T\",\"locale\":\"es-419\"}", "es-419"},
      {"language with a script and region", "{\"tenantId\":\"T\",\"locale\":\"zh-Hant-TW\"}",
       "zh-Hant-TW"},
      {"ptpSts over a byte", "{\"tenantId\":\"T\",\"ptpSts\":256}", "en"},
      {"ptpSts as text", "{\"tenantId\":\"T\",\"ptpSts\":\"2\"}", "en"},
      {"cdnURL of 1024 bytes", "{\"tenantId\":\"T\",\"cdnURL\":\"" + longUrl + "\"}", "en"},
      {"heartbeat out of range", "{\"tenantId\":\"T\",\"clientDefaultHeartBeatInterval\":-5}",
       "en"},
  };
  // Every case must parse. Each key given as null or in a form the record cannot hold comes out
  // empty or zero, and locale falls back to "en" unless a tag is given.
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    TenantClientInfo r;
    std::memset(&r, 0x5A, sizeof r);
    ASSERT_TRUE(Parse(c.json.c_str(), &r));
    EXPECT_STREQ(r.tenantId, "T");
    EXPECT_STREQ(r.locale, c.locale);
    EXPECT_FALSE(r.hasPassword);
    EXPECT_FALSE(r.hasValidityPeriod);
    EXPECT_STREQ(r.proxyServer, L"");
    EXPECT_EQ(r.ptpSts, 0);
    EXPECT_STREQ(r.cdnURL, "");
    EXPECT_EQ(r.clientDefaultHeartBeatInterval, 0);
  }
  // A language tag is written back whole.
  StoreJson(path_, "{\"tenantId\":\"T\",\"locale\":\"es-419\",\"ptpSts\":300}");
  TenantClientInfo r;
  ASSERT_TRUE(Parse("{\"tenantId\":\"T\",\"locale\":\"es-419\"}", &r));
  // The file holds ptpSts 300, but the record was parsed from other text and never saw it. The
  // write must leave that key as the file had it and must write the locale tag whole.
  ASSERT_TRUE(WriteTenantClientInfo(&r, path_.c_str()));
  const Json::Value o = LoadJson(path_);
  EXPECT_EQ(o["locale"].asString(), "es-419");
  EXPECT_EQ(o["ptpSts"].asInt(), 300) << "a key the program never writes";
}

TEST_F(TenantFileTest, WriteSetsTheRecordsKeysAndKeepsEveryOther) {
  StoreJson(path_, kAgentJson);
  TenantClientInfo r;
  ASSERT_TRUE(Parse(kAgentJson, &r));
  // The fields are changed directly in the record's fixed buffers. The write turns wide fields
  // into UTF-8, so ü in proxyUserName arrives as the two bytes C3 BC.
  std::strcpy(r.groupId, "G-8");
  std::wcscpy(r.proxyServer, L"proxy2.lan");
  r.proxyPort = 8080;
  r.isProxySet = false;
  std::wcscpy(r.proxyUserName, L"J\u00fcrgen");
  ASSERT_TRUE(WriteTenantClientInfo(&r, path_.c_str()));

  const Json::Value o = LoadJson(path_);
  EXPECT_EQ(o["groupId"].asString(), "G-8");
  EXPECT_EQ(o["proxyServer"].asString(), "proxy2.lan");
  EXPECT_EQ(o["proxyPort"].asInt(), 8080);
  EXPECT_FALSE(o["isProxySet"].asBool());
  EXPECT_EQ(o["proxyUserName"].asString(), "J\xc3\xbcrgen") << "UTF-8";
  // The written validityPeriod is the stored number, not the divided one times 1000, so 86400123
  // stays exact.
  EXPECT_EQ(o["validityPeriod"].asInt64(), 86400123) << "the number the file held";
  EXPECT_EQ(o["groupName"].asString(), "Accounts");
  EXPECT_EQ(o["clientInstallationPath"].asString(), "C:\\Program Files\\Caf\xc3\xa9 Agent");
  EXPECT_EQ(o["locale"].asString(), "en");
  // Keys the record does not hold (detectOtherAV, futureSetting with its nested array, futureFlag)
  // come back from the existing file untouched.
  EXPECT_EQ(o["detectOtherAV"].asInt(), 1);
  EXPECT_EQ(o["futureSetting"]["nested"][2].asInt(), 3);
  EXPECT_TRUE(o["futureFlag"].isBool());
  EXPECT_EQ(o["cdnURL"].asString(), "https://cdn.example/");
  EXPECT_EQ(o["ptpSts"].asInt(), 2);
  // A successful write leaves no temporary file with the .new suffix next to the file.
  EXPECT_FALSE(FileExists(path_ + L".new"));
}

// Read and written again and again, the validity stays what the file held.
TEST_F(TenantFileTest, ValidityPeriodSurvivesRepeatedWrites) {
  StoreJson(path_, "{\"tenantId\":\"T\",\"validityPeriod\":86400000}");
  // Each round reads what the previous round wrote, so any drift in validityPeriod would build up
  // over the three rounds.
  for (int round = 0; round < 3; ++round) {
    std::vector<char> json(kTenantTextSize, '\0');
    ASSERT_TRUE(ReadTenantClientInfo(path_.c_str(), json.data(), kTenantTextSize));
    TenantClientInfo r;
    ASSERT_TRUE(ParseTenantClientInfo(json.data(), &r));
    EXPECT_EQ(r.validityPeriod, 86400);
    ASSERT_TRUE(WriteTenantClientInfo(&r, path_.c_str()));
  }
  EXPECT_EQ(LoadJson(path_)["validityPeriod"].asInt64(), 86400000);
}

TEST_F(TenantFileTest, AbsentOptionalKeysAreNotInvented) {
  StoreJson(path_, "{\"tenantId\":\"T\"}");
  TenantClientInfo r;
  ASSERT_TRUE(Parse("{\"tenantId\":\"T\"}", &r));
  ASSERT_TRUE(WriteTenantClientInfo(&r, path_.c_str()));
  const Json::Value o = LoadJson(path_);
  // With hasValidityPeriod and hasPassword false, the write adds neither key to the file.
  EXPECT_FALSE(o.isMember("validityPeriod"));
  EXPECT_FALSE(o.isMember("password"));
  EXPECT_EQ(o["tenantId"].asString(), "T");
}

TEST_F(TenantFileTest, SetDetectOtherAVChangesThatKeyOnly) {
  StoreJson(path_, kAgentJson);
  // SetDetectOtherAV needs no record: it opens, changes and rewrites the file itself. The expected
  // object is kAgentJson with only detectOtherAV set to 0, so comparing the whole Json values
  // shows that no other key moved.
  ASSERT_TRUE(SetDetectOtherAV(0, path_.c_str()));
  Json::Value expected;
  ASSERT_TRUE(Json::Reader().parse(kAgentJson, expected, false));
  expected["detectOtherAV"] = 0;
  EXPECT_EQ(LoadJson(path_), expected);
  // Stored compactly with a newline at the end.
  std::vector<char> json(kTenantTextSize, '\0');
  ASSERT_TRUE(ReadTenantClientInfo(path_.c_str(), json.data(), kTenantTextSize));
  const std::string text = json.data();
  // The first space in the text is the one inside "Program Files", at offset 7 of that phrase.
  // This shows the writer adds no spaces between tokens.
  EXPECT_EQ(text.find(' '), text.find("Program Files") + 7);
  EXPECT_EQ(text.back(), '\n');
  // The only newline is the final character, so the JSON sits on one line.
  EXPECT_EQ(text.find('\n'), text.size() - 1);
  // A file without the key gains it.
  StoreJson(path_, "{\"tenantId\":\"T\"}");
  // A file without detectOtherAV gains the key, here with the value 3.
  ASSERT_TRUE(SetDetectOtherAV(3, path_.c_str()));
  EXPECT_EQ(LoadJson(path_)["detectOtherAV"].asInt(), 3);
}

// Every way a file can be unreadable fails every change, and leaves the file
// byte for byte as it was.
TEST_F(TenantFileTest, MalformedFilesFailAndStayByteForByte) {
  // The valid sealed text of kAgentJson is the base for the corrupted cases. The encrypted()
  // helper seals other JSON with the key currently in force.
  std::vector<char> stored(kTenantTextSize, '\0');
  ASSERT_TRUE(EncryptTenantText(kAgentJson, stored.data(), kTenantTextSize));
  const std::string valid = stored.data();
  auto encrypted = [&](const char* json) {
    std::vector<char> out(kTenantTextSize, '\0');
    EXPECT_TRUE(EncryptTenantText(json, out.data(), kTenantTextSize));
    return std::string(out.data());
  };
  // Each case breaks one layer. The Base64 gets a stray '*' or a trailing CR LF. The block length
  // breaks when the last 8 characters (6 bytes) are replaced by 4 characters (3 bytes), leaving a
  // length 3 short of a multiple of 8. Other cases break the padding or the JSON, and the last
  // exceeds the size limit with 2049 characters against 2048.
  struct {
    const char* name;
    std::string bytes;
  } const cases[] = {
      {"empty file", ""},
      {"bad Base64", valid.substr(0, valid.size() - 4) + "*AAA"},
      {"trailing line break", valid + "\r\n"},
      {"length not a multiple of 8", valid.substr(0, valid.size() - 8) + "AAAA"},
      {"bad padding byte", "kBKOEiSNNpk="},
      {"padding byte 0", "DHn0zmGAFLE="},
      {"JSON that is not an object", encrypted("[\"tenantId\",\"T\"]")},
      {"not JSON", encrypted("tenantId=T")},
      {"more than 2048 bytes", valid + std::string(2049 - valid.size(), 'A')},
  };
  // One valid parsed record serves every case, so only the file differs between attempts.
  TenantClientInfo record;
  ASSERT_TRUE(Parse(kAgentJson, &record));
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    ASSERT_TRUE(WriteText(path_, c.bytes));
    const std::vector<unsigned char> before = ReadBytes(path_);
    std::vector<char> json(kTenantTextSize, '\0');
    TenantClientInfo parsed;
    // Reading and parsing must not both succeed; either step may be the one that refuses.
    EXPECT_FALSE(ReadTenantClientInfo(path_.c_str(), json.data(), kTenantTextSize) &&
                 ParseTenantClientInfo(json.data(), &parsed));
    EXPECT_FALSE(WriteTenantClientInfo(&record, path_.c_str()));
    EXPECT_FALSE(SetDetectOtherAV(0, path_.c_str()));
    // Both failed changes left the bytes exactly as written, and no .new file appeared.
    EXPECT_EQ(ReadBytes(path_), before);
    EXPECT_FALSE(FileExists(path_ + L".new"));
  }
}

TEST_F(TenantFileTest, MissingFileAndUnusableKeyFailWithoutWritingAnything) {
  TenantClientInfo record;
  ASSERT_TRUE(Parse(kAgentJson, &record));
  // With no file at the path, both changes fail instead of creating the file.
  EXPECT_FALSE(WriteTenantClientInfo(&record, path_.c_str()));
  EXPECT_FALSE(SetDetectOtherAV(0, path_.c_str()));
  EXPECT_FALSE(FileExists(path_));
  // A null record, a null path and an empty path are each refused.
  EXPECT_FALSE(WriteTenantClientInfo(nullptr, path_.c_str()));
  EXPECT_FALSE(SetDetectOtherAV(0, nullptr));
  EXPECT_FALSE(SetDetectOtherAV(0, L""));

  StoreJson(path_, kAgentJson);
  const std::vector<unsigned char> before = ReadBytes(path_);
  // A key policy value that is not a usable key makes both changes fail before anything is
  // written. The log names the key as malformed without showing its text.
  ASSERT_TRUE(policy_.Set(L"not a key"));
  EXPECT_FALSE(WriteTenantClientInfo(&record, path_.c_str()));
  EXPECT_FALSE(SetDetectOtherAV(0, path_.c_str()));
  EXPECT_EQ(ReadBytes(path_), before);
  EXPECT_TRUE(log_.Contains(L"The tenant configuration key is malformed"));
}

// The running agent holds its file open without delete sharing: the file
// cannot be replaced, so it is written in place, as the agent's own writer
// does. A holder that denies writing keeps the file as it was.
TEST_F(TenantFileTest, FileHeldOpenByTheAgentIsWrittenInPlaceOrLeftAsItWas) {
  // holderSharing is the sharing mode of the handle the test keeps open; written says whether
  // SetDetectOtherAV must then succeed.
  struct Case {
    const char* name;
    DWORD holderSharing;
    bool written;
  } const cases[] = {
      {"held for reading, others may write", FILE_SHARE_READ | FILE_SHARE_WRITE, true},
      {"held for reading, no one else writes", FILE_SHARE_READ, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    StoreJson(path_, kAgentJson);
    const std::vector<unsigned char> before = ReadBytes(path_);
    // In both cases the holder opens the file for reading without FILE_SHARE_DELETE, so the file
    // cannot be replaced and only an in-place write remains. In the second case, leaving out
    // FILE_SHARE_WRITE blocks that write too.
    HANDLE holder = ::CreateFileW(path_.c_str(), GENERIC_READ, c.holderSharing, nullptr,
                                  OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
    ASSERT_NE(holder, INVALID_HANDLE_VALUE);
    EXPECT_EQ(SetDetectOtherAV(0, path_.c_str()), c.written);
    ::CloseHandle(holder);
    if (c.written) {
      const Json::Value o = LoadJson(path_);
      EXPECT_EQ(o["detectOtherAV"].asInt(), 0);
      EXPECT_EQ(o["tenantId"].asString(), "TEN-42");
    } else {
      EXPECT_EQ(ReadBytes(path_), before);
    }
    EXPECT_FALSE(FileExists(path_ + L".new"));
  }
  // The log shows that a replacement was attempted and refused before the in-place write.
  EXPECT_TRUE(log_.Contains(L"ReplaceFile failed for"));
}

// The file keeps its own access list and attributes (a hidden, system file
// readable by SYSTEM and administrators only stays so).
TEST_F(TenantFileTest, ReplacedFileKeepsItsAccessListAndAttributes) {
  StoreJson(path_, kAgentJson);
  PSECURITY_DESCRIPTOR wanted = nullptr;
  // In SDDL this is a protected DACL (P) granting full access (FA) only to SYSTEM (SY) and
  // built-in administrators (BA), with no entries inherited from the folder.
  ASSERT_TRUE(::ConvertStringSecurityDescriptorToSecurityDescriptorW(
      L"D:P(A;;FA;;;SY)(A;;FA;;;BA)", SDDL_REVISION_1, &wanted, nullptr));
  ASSERT_TRUE(::SetFileSecurityW(path_.c_str(), DACL_SECURITY_INFORMATION, wanted));
  ::LocalFree(wanted);
  const DWORD attributes = FILE_ATTRIBUTE_HIDDEN | FILE_ATTRIBUTE_SYSTEM | FILE_ATTRIBUTE_ARCHIVE;
  ASSERT_TRUE(::SetFileAttributesW(path_.c_str(), attributes));
  // The DACL text is read back after setting it, so the later comparison is against what the
  // platform actually stored.
  const std::wstring dacl = DaclText(path_);
  ASSERT_FALSE(dacl.empty());

  TenantClientInfo record;
  ASSERT_TRUE(Parse(kAgentJson, &record));
  // Both writers, the record write and the detectOtherAV change, run on the same file before its
  // attributes and DACL are compared.
  ASSERT_TRUE(WriteTenantClientInfo(&record, path_.c_str()));
  ASSERT_TRUE(SetDetectOtherAV(0, path_.c_str()));

  EXPECT_EQ(::GetFileAttributesW(path_.c_str()), attributes);
  EXPECT_EQ(DaclText(path_), dacl);
  EXPECT_EQ(LoadJson(path_)["detectOtherAV"].asInt(), 0);
  ::SetFileAttributesW(path_.c_str(), FILE_ATTRIBUTE_NORMAL);
}

TEST_F(TenantFileTest, NoPasswordOrKeyReachesTheLog) {
  StoreJson(path_, kAgentJson);
  TenantClientInfo record;
  ASSERT_TRUE(Parse(kAgentJson, &record));
  ASSERT_TRUE(WriteTenantClientInfo(&record, path_.c_str()));
  ASSERT_TRUE(SetDetectOtherAV(0, path_.c_str()));
  // A corrupt file makes the last change fail, so the log lines of the failure path are checked as
  // well.
  ASSERT_TRUE(WriteText(path_, "kBKOEiSNNpk="));
  EXPECT_FALSE(SetDetectOtherAV(0, path_.c_str()));
  const std::wstring log = log_.Text();
  // Finding "start." shows the log was captured at all, so the absence checks below have something
  // to search.
  EXPECT_NE(log.find(L"start."), std::wstring::npos);
  // The searched strings are the starts of both passwords, the opening of the key text kKeyText,
  // the tenant id, and the key name tenantId with its closing quote, which would appear if raw
  // JSON reached the log.
  for (const wchar_t* secret : {L"s3cr3t", L"Pr0xy", L"Zk3q", L"TEN-42", L"tenantId\""}) {
    EXPECT_EQ(log.find(secret), std::wstring::npos) << Narrow(secret);
  }
}
