// The tenant configuration file clagnt.dat, damaged as stored (the Base64
// text) and as enciphered (the JSON text under a valid cipher): reading
// never changes it, a parsed record holds terminated fields in range or is
// cleared, and every change to the file either completes without losing a
// key or leaves the file byte for byte as it was.
#include <json/json.h>

#include <cstring>

#include "agent/tenant/base64_text.h"
#include "agent/tenant/blowfish_cipher.h"
#include "agent/tenant/tenant_client_info.h"
#include "agent/tenant/tenant_file.h"
#include "agent/tenant/tenant_prepare.h"
#include "agent/tenant/tenant_text.h"
#include "agent/tenant/tenant_write.h"
#include "mutation/mutation_fixture.h"
#include "support/tenant_key_policy.h"

using namespace mutation;
using testing_support::FileExists;
using testing_support::ReadBytes;

namespace {

const BYTE kKey[16] = {0x66, 0x4D, 0xEA, 0x3F, 0x4B, 0xCB, 0xC3, 0xC4,
                       0x6D, 0x63, 0x69, 0xC1, 0xE2, 0xC1, 0xDD, 0xD4};

const char kTenantJson[] =
    "{\"tenantId\":\"TEN-42\",\"validityPeriod\":86400000,\"password\":\"s3cr3t\","
    "\"groupId\":\"G-7\",\"groupName\":\"Accounts\",\"clientDefaultHeartBeatInterval\":300,"
    "\"buildURL\":\"https://build.example/b\",\"clientInstallationPath\":\"C:\\\\Agent\","
    "\"isProxySet\":true,\"proxyServer\":\"proxy.lan\",\"proxyPort\":3128,"
    "\"proxyUserName\":\"bob\",\"proxyPassword\":\"Pr0xy\",\"locale\":\"de\",\"ptpSts\":2,"
    "\"cdnURL\":\"https://cdn.example/\",\"detectOtherAV\":1,\"future\":{\"n\":[1,2]}}";

// The keys WriteTenantClientInfo sets; every other key must keep its value.
const char* const kWrittenKeys[] = {
    "tenantId",      "validityPeriod",         "password",   "groupId",     "groupName",
    "buildURL",      "clientInstallationPath", "isProxySet", "proxyServer", "proxyPort",
    "proxyUserName", "proxyPassword",          "locale"};

bool IsWrittenKey(const std::string& key) {
  for (const char* written : kWrittenKeys) {
    if (key == written) return true;
  }
  return false;
}

bool Terminated(const char* field, size_t size) { return std::memchr(field, 0, size) != nullptr; }
bool Terminated(const wchar_t* field, size_t size) {
  return std::wmemchr(field, 0, size) != nullptr;
}

bool IsCleared(const TenantClientInfo& record) {
  const unsigned char* bytes = reinterpret_cast<const unsigned char*>(&record);
  for (size_t i = 0; i < sizeof record; ++i) {
    if (bytes[i] != 0) return false;
  }
  return true;
}

class TenantMutationTest : public MutationTest {
 protected:
  void SetUp() override {
    MutationTest::SetUp();
    variant_ = folder_.File(L"clagnt.dat");
    target_ = folder_.File(L"target.dat");
    installed_ = folder_.File(L"installed.dat");
    valid_ = Store(kTenantJson);
    ASSERT_FALSE(valid_.empty());
    ASSERT_TRUE(ParseTenantClientInfo(kTenantJson, &validRecord_));
  }

  // The stored form of json; its plain text when it is too long to store.
  static Bytes Store(const std::string& json) {
    std::vector<char> stored(kTenantTextSize, '\0');
    if (!EncryptTenantText(json.c_str(), stored.data(), kTenantTextSize)) {
      return Bytes(json.begin(), json.end());
    }
    return Bytes(stored.data(), stored.data() + std::strlen(stored.data()));
  }

  static void StoreJsonTo(const std::wstring& path, const std::string& json) {
    ASSERT_TRUE(WriteVariantFile(path, Store(json)));
  }

  // The JSON object a stored file holds, as the platform-independent parser
  // reads it; false when the file is not one.
  static bool ObjectOf(const std::wstring& path, Json::Value* object) {
    std::vector<char> json(kTenantTextSize, '\0');
    if (!ReadTenantClientInfo(path.c_str(), json.data(), kTenantTextSize)) return false;
    try {
      Json::Reader reader;
      return reader.parse(json.data(), *object, false) && object->isObject();
    } catch (const std::exception&) {
      return false;
    }
  }

  void CheckRead(const Bytes& bytes, const std::string& label) {
    std::vector<char> json(kTenantTextSize, 'x');
    const bool read = ReadTenantClientInfo(variant_.c_str(), json.data(), kTenantTextSize);
    EXPECT_EQ(bytes, ReadBytes(variant_)) << label << ": reading changed the file";
    if (!read) return;
    ASSERT_TRUE(Terminated(json.data(), kTenantTextSize)) << label;
    TenantClientInfo record;
    std::memset(&record, 0xCC, sizeof record);
    if (!ParseTenantClientInfo(json.data(), &record)) {
      EXPECT_TRUE(IsCleared(record)) << label << ": a failed parse left values behind";
      return;
    }
    EXPECT_TRUE(Terminated(record.tenantId, sizeof record.tenantId)) << label;
    EXPECT_NE('\0', record.tenantId[0]) << label;
    EXPECT_TRUE(Terminated(record.password, sizeof record.password)) << label;
    EXPECT_TRUE(Terminated(record.groupId, sizeof record.groupId)) << label;
    EXPECT_TRUE(Terminated(record.groupName, sizeof record.groupName)) << label;
    EXPECT_TRUE(Terminated(record.locale, sizeof record.locale)) << label;
    EXPECT_TRUE(Terminated(record.cdnURL, sizeof record.cdnURL)) << label;
    for (const wchar_t* field : {record.buildURL, record.clientInstallationPath, record.proxyServer,
                                 record.proxyUserName, record.proxyPassword}) {
      EXPECT_TRUE(Terminated(field, 260)) << label;
    }
    EXPECT_EQ(record.validityPeriodStored / 1000, record.validityPeriod) << label;
  }

  // A change to a copy of the file: complete with every other key kept, or
  // no change at all.
  void CheckChange(const Bytes& bytes, bool hadObject, const Json::Value& before, const char* what,
                   const std::function<bool()>& change,
                   const std::function<void(const Json::Value&)>& checkWritten,
                   const std::string& label) {
    ASSERT_TRUE(WriteVariantFile(target_, bytes)) << label;
    const bool changed = change();
    EXPECT_FALSE(FileExists(target_ + L".new")) << label << ": " << what << " left its new file";
    if (!changed) {
      EXPECT_EQ(bytes, ReadBytes(target_)) << label << ": a failed " << what << " changed the file";
      return;
    }
    ASSERT_TRUE(hadObject) << label << ": " << what << " wrote over a file that holds no object";
    Json::Value after;
    ASSERT_TRUE(ObjectOf(target_, &after)) << label << ": " << what << " left an unreadable file";
    for (const std::string& key : before.getMemberNames()) {
      if (IsWrittenKey(key) || key == "detectOtherAV") continue;
      EXPECT_TRUE(after.isMember(key) && after[key] == before[key])
          << label << ": " << what << " lost or changed " << key;
    }
    checkWritten(after);
  }

  void CheckAll(const Bytes& bytes, const std::string& label) {
    ASSERT_TRUE(WriteVariantFile(variant_, bytes)) << label;
    CheckRead(bytes, label);
    Json::Value before;
    const bool hadObject = ObjectOf(variant_, &before);

    CheckChange(
        bytes, hadObject, before, "WriteTenantClientInfo",
        [&] { return WriteTenantClientInfo(&validRecord_, target_.c_str()); },
        [&](const Json::Value& after) {
          EXPECT_EQ("TEN-42", after["tenantId"].asString()) << label;
          EXPECT_EQ(86400000, after["validityPeriod"].asInt64()) << label;
          if (before.isMember("detectOtherAV")) {
            EXPECT_EQ(before["detectOtherAV"], after["detectOtherAV"]) << label;
          }
        },
        label);
    CheckChange(
        bytes, hadObject, before, "SetDetectOtherAV",
        [&] { return SetDetectOtherAV(0, target_.c_str()); },
        [&](const Json::Value& after) {
          EXPECT_EQ(0, after["detectOtherAV"].asInt()) << label;
          for (const char* key : kWrittenKeys) {
            EXPECT_TRUE(!before.isMember(key) || after[key] == before[key]) << label << " " << key;
          }
        },
        label);

    // The damaged file as the new agent's copy: the installed copy is either
    // completed from it or left as it was; the new copy is only read.
    ASSERT_TRUE(WriteVariantFile(installed_, valid_)) << label;
    TenantClientInfo parsed;
    std::vector<char> json(kTenantTextSize, '\0');
    const bool usable = ReadTenantClientInfo(variant_.c_str(), json.data(), kTenantTextSize) &&
                        ParseTenantClientInfo(json.data(), &parsed);
    const bool prepared = PrepareCAPackgerConfig(variant_.c_str(), installed_.c_str());
    EXPECT_EQ(bytes, ReadBytes(variant_)) << label << ": the new agent's copy changed";
    if (!prepared) {
      EXPECT_EQ(valid_, ReadBytes(installed_))
          << label << ": a failed preparation changed the file";
    } else {
      EXPECT_TRUE(usable) << label << ": prepared from a copy that does not parse";
      Json::Value after;
      EXPECT_TRUE(ObjectOf(installed_, &after)) << label;
      EXPECT_EQ(parsed.tenantId, after["tenantId"].asString()) << label;
    }
  }

  testing_support::TenantKeyPolicy policy_;  // none set: the built-in key
  std::wstring variant_;
  std::wstring target_;
  std::wstring installed_;
  Bytes valid_;
  TenantClientInfo validRecord_;
};

TEST_F(TenantMutationTest, DamagedStoredTextIsReadOrRefusedAndNeverLosesAKey) {
  VariantSet set(valid_, Shape::kBase64, 0x5EED0301, RandomVariantCount(100));
  UntouchedPlaces places({folder_.path()});
  RunVariants(
      "clagnt.dat (stored)", set, &places,
      [&](const Variant& variant, const std::string& label) { CheckAll(variant.bytes, label); });
}

TEST_F(TenantMutationTest, DamagedJsonUnderAValidCipherIsReadOrRefusedAndNeverLosesAKey) {
  // The stored set cuts the file at every length; here the text under the
  // cipher is damaged and the file itself stays whole.
  VariantSet set(Bytes(kTenantJson, kTenantJson + std::strlen(kTenantJson)), Shape::kJson,
                 0x5EED0302, RandomVariantCount(50), {}, false);
  UntouchedPlaces places({folder_.path()});
  RunVariants("clagnt.dat (JSON)", set, &places,
              [&](const Variant& variant, const std::string& label) {
                CheckAll(Store(std::string(variant.bytes.begin(), variant.bytes.end())), label);
              });
}

// Deciphered data whose padding is damaged: refused, whatever the text.
TEST_F(TenantMutationTest, DamagedPaddingIsRefused) {
  const std::string json = "{\"tenantId\":\"TEN-42\"}";  // 21 bytes: 3 bytes of padding
  for (BYTE last : {0, 9, 16, 255}) {
    Bytes data(json.begin(), json.end());
    data.resize(24, last);
    ASSERT_TRUE(BlowfishEcbEncrypt(kKey, 16, data.data(), static_cast<DWORD>(data.size())));
    std::string text;
    ASSERT_TRUE(EncodeBase64(data.data(), static_cast<DWORD>(data.size()), &text));
    ASSERT_TRUE(WriteVariantFile(variant_, Bytes(text.begin(), text.end())));
    std::vector<char> out(kTenantTextSize, '\0');
    EXPECT_FALSE(ReadTenantClientInfo(variant_.c_str(), out.data(), kTenantTextSize))
        << "padding byte " << static_cast<int>(last);
  }
}

}  // namespace

namespace {

// 8-bit text that is no UTF-8 (an agent that stored its ANSI code page) in
// values and keys the program does not set: every rewrite once turned those
// bytes into other characters. Now they stay byte for byte.
TEST_F(TenantMutationTest, EightBitTextThatIsNoUtf8SurvivesEveryRewrite) {
  const std::string json =
      "{\"tenantId\":\"TEN-42\",\"groupName\":\"B\xFCro\",\"note\":\"caf\xE9\","
      "\"\xE9tat\":1,\"detectOtherAV\":1}";
  StoreJsonTo(variant_, json);
  TenantClientInfo record;
  std::vector<char> text(kTenantTextSize, '\0');
  ASSERT_TRUE(ReadTenantClientInfo(variant_.c_str(), text.data(), kTenantTextSize));
  ASSERT_TRUE(ParseTenantClientInfo(text.data(), &record));

  ASSERT_TRUE(WriteTenantClientInfo(&record, variant_.c_str()));
  ASSERT_TRUE(SetDetectOtherAV(0, variant_.c_str()));
  ASSERT_TRUE(ReadTenantClientInfo(variant_.c_str(), text.data(), kTenantTextSize));
  const std::string written = text.data();
  for (const char* part : {"\"B\xFCro\"", "\"caf\xE9\"", "\"\xE9tat\":1", "\"detectOtherAV\":0"}) {
    EXPECT_NE(std::string::npos, written.find(part)) << written;
  }

  // And carried into the installed copy: the group name stays the installed one's.
  StoreJsonTo(installed_, "{\"tenantId\":\"OLD\",\"groupName\":\"\xC4nderung\"}");
  ASSERT_TRUE(PrepareCAPackgerConfig(variant_.c_str(), installed_.c_str()));
  ASSERT_TRUE(ReadTenantClientInfo(installed_.c_str(), text.data(), kTenantTextSize));
  EXPECT_NE(std::string::npos, std::string(text.data()).find("\"groupName\":\"\xC4nderung\""))
      << text.data();
  EXPECT_NE(std::string::npos, std::string(text.data()).find("\"tenantId\":\"TEN-42\""))
      << text.data();
}

}  // namespace
