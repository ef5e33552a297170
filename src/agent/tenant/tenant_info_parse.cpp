// ParseTenantClientInfo: the tenant record from the file's JSON text.
#include <cstring>
#include <exception>
#include <string>

#include "agent/tenant/tenant_client_info.h"
#include "agent/tenant/tenant_json.h"
#include "run/log/log.h"

namespace {

// Every helper logs under this name, so its messages read as ParseTenantClientInfo's.
const char kLogFunction[] = "ParseTenantClientInfo";

// validityPeriod is stored in milliseconds and divided with truncation: 86400000 gives 86400, and
// 1999 gives 1.
constexpr long long kMillisecondsPerSecond = 1000;
const char kDefaultLocale[] = "en";

// Values are never logged: the file holds passwords.
bool WrongType(const char* key) {
  VEXA_LOG_AS(kLogFunction, LOG_LEVEL_ERROR, L"(%S) is not of the expected type.", key);
  // Returning false lets callers end with return WrongType(key).
  return false;
}

bool TooLong(const char* key) {
  VEXA_LOG_AS(kLogFunction, LOG_LEVEL_ERROR, L"(%S) does not fit its field.", key);
  return false;
}

// The value of key; null when the key is absent or holds null, which both
// leave the field empty or zero.
const Json::Value* Member(const Json::Value& object, const char* key) {
  // jsoncpp's find takes the key as a begin and end pointer pair and returns null when the key is
  // missing.
  const Json::Value* value = object.find(key, key + std::strlen(key));
  return value == nullptr || value->isNull() ? nullptr : value;
}

bool ReadNarrow(const Json::Value& object, const char* key, char* field, size_t size,
                bool* present = nullptr) {
  if (present != nullptr) *present = false;
  const Json::Value* value = Member(object, key);
  if (value == nullptr) return true;
  if (!value->isString()) return WrongType(key);
  const std::string text = value->asString();
  // Size counts the terminator, so the 40-byte tenantId holds at most 39 characters. An embedded
  // zero byte is refused because the field would end early.
  if (text.size() + 1 > size || text.find('\0') != std::string::npos) return TooLong(key);
  std::memcpy(field, text.c_str(), text.size() + 1);
  // present turns true only after a copy, so an absent, null or rejected value reports false.
  if (present != nullptr) *present = true;
  return true;
}

// UTF-8 text of the file into a wide field.
bool ReadWide(const Json::Value& object, const char* key, wchar_t* field, size_t size) {
  const Json::Value* value = Member(object, key);
  if (value == nullptr) return true;
  if (!value->isString()) return WrongType(key);
  const std::string text = value->asString();
  // An empty string leaves the field as cleared, because MultiByteToWideChar fails on zero-length
  // input.
  if (text.empty()) return true;
  // This first call only counts UTF-16 units. MB_ERR_INVALID_CHARS makes malformed UTF-8 fail
  // instead of being replaced.
  const int length = ::MultiByteToWideChar(CP_UTF8, MB_ERR_INVALID_CHARS, text.data(),
                                           static_cast<int>(text.size()), nullptr, 0);
  if (length <= 0) {
    VEXA_LOG_AS(kLogFunction, LOG_LEVEL_ERROR, L"(%S) is not UTF-8 text - errorcode(%lu).", key,
                ::GetLastError());
    return false;
  }
  // length excludes the terminator, so a 260-unit field takes at most 259 units.
  if (static_cast<size_t>(length) + 1 > size) return TooLong(key);
  ::MultiByteToWideChar(CP_UTF8, MB_ERR_INVALID_CHARS, text.data(), static_cast<int>(text.size()),
                        field, length);
  field[length] = L'\0';
  return true;
}

bool ReadWhole(const Json::Value& object, const char* key, long long maximum, long long* number) {
  const Json::Value* value = Member(object, key);
  if (value == nullptr) return true;
  // The value must be a whole number that fits in 64 bits; a string such as "8080" is the wrong
  // type.
  if (!value->isIntegral() || !value->isInt64()) return WrongType(key);
  const long long whole = value->asInt64();
  // Example: a proxyPort of 65535 is accepted, while 65536 or -1 fails as not fitting.
  if (whole < 0 || whole > maximum) return TooLong(key);
  *number = whole;
  return true;
}

bool ReadFlag(const Json::Value& object, const char* key, bool* flag) {
  const Json::Value* value = Member(object, key);
  if (value == nullptr) return true;
  // Integers are accepted too, and asBool turns any nonzero number into true.
  if (!value->isBool() && !value->isIntegral()) return WrongType(key);
  *flag = value->asBool();
  return true;
}

// A key the program never writes back: what it cannot hold is left out.
void Ignore(const char* key) {
  VEXA_LOG_AS(kLogFunction, LOG_LEVEL_WARN,
              L"(%S) is not of the expected type or does not fit: read as empty.", key);
}

void ReadUnusedWhole(const Json::Value& object, const char* key, long long maximum,
                     long long* number) {
  const Json::Value* value = Member(object, key);
  if (value == nullptr) return;
  // When the value is out of range or of another type, number keeps the caller's 0 and only a
  // warning is logged.
  if (value->isIntegral() && value->isInt64() && value->asInt64() >= 0 &&
      value->asInt64() <= maximum) {
    *number = value->asInt64();
  } else {
    Ignore(key);
  }
}

void ReadUnusedNarrow(const Json::Value& object, const char* key, char* field, size_t size) {
  const Json::Value* value = Member(object, key);
  if (value == nullptr) return;
  // A non-string value gives empty text here and then fails the isString test, so the field stays
  // cleared.
  const std::string text = value->isString() ? value->asString() : std::string();
  if (value->isString() && text.size() + 1 <= size && text.find('\0') == std::string::npos) {
    std::memcpy(field, text.c_str(), text.size() + 1);
  } else {
    Ignore(key);
  }
}

bool ReadValidityPeriod(const Json::Value& object, TenantClientInfo* record) {
  const char key[] = "validityPeriod";
  const Json::Value* member = Member(object, key);
  if (member == nullptr) return true;
  const Json::Value& value = *member;
  // Unlike the other numbers, this one has no range check. The stored value is kept exactly for
  // writing back.
  if (!value.isIntegral() || !value.isInt64()) return WrongType(key);
  record->validityPeriodStored = value.asInt64();
  record->validityPeriod = record->validityPeriodStored / kMillisecondsPerSecond;
  record->hasValidityPeriod = true;
  return true;
}

bool FillRecord(const Json::Value& object, TenantClientInfo* record) {
  long long heartBeat = 0;
  long long proxyPort = 0;
  long long ptpSts = 0;
  bool hasLocale = false;
  // The && chain stops at the first key that fails, leaving later keys unread; the caller then
  // wipes the whole record.
  const bool ok = ReadNarrow(object, "tenantId", record->tenantId, sizeof record->tenantId) &&
                  ReadValidityPeriod(object, record) &&
                  ReadNarrow(object, "password", record->password, sizeof record->password,
                             &record->hasPassword) &&
                  ReadNarrow(object, "groupId", record->groupId, sizeof record->groupId) &&
                  ReadNarrow(object, "groupName", record->groupName, sizeof record->groupName) &&
                  ReadWide(object, "buildURL", record->buildURL, 260) &&
                  ReadWide(object, "clientInstallationPath", record->clientInstallationPath, 260) &&
                  ReadFlag(object, "isProxySet", &record->isProxySet) &&
                  ReadWide(object, "proxyServer", record->proxyServer, 260) &&
                  ReadWhole(object, "proxyPort", 0xFFFF, &proxyPort) &&
                  ReadWide(object, "proxyUserName", record->proxyUserName, 260) &&
                  ReadWide(object, "proxyPassword", record->proxyPassword, 260) &&
                  ReadNarrow(object, "locale", record->locale, sizeof record->locale, &hasLocale);
  if (!ok) return false;
  // These keys are read only after every key the program writes back has passed, and they can
  // never cause a failure.
  ReadUnusedWhole(object, "clientDefaultHeartBeatInterval", 0xFFFF, &heartBeat);
  ReadUnusedWhole(object, "ptpSts", 0xFF, &ptpSts);
  ReadUnusedNarrow(object, "cdnURL", record->cdnURL, sizeof record->cdnURL);
  // The casts cannot lose bits, because the readers capped these values at 0xFFFF, 0xFFFF and
  // 0xFF.
  record->clientDefaultHeartBeatInterval = static_cast<WORD>(heartBeat);
  record->proxyPort = static_cast<WORD>(proxyPort);
  record->ptpSts = static_cast<BYTE>(ptpSts);
  // sizeof includes the terminator, so three bytes copy "en" with its ending zero.
  if (!hasLocale) std::memcpy(record->locale, kDefaultLocale, sizeof kDefaultLocale);
  // Checking last makes an absent, null or empty tenantId all fail the same way.
  if (record->tenantId[0] == '\0') {
    LOG_ERROR(L"The tenant configuration has no tenantId.");
    return false;
  }
  return true;
}

}  // namespace

bool ParseTenantClientInfo(const char* json, TenantClientInfo* record) {
  LOG_INFO(L"start.");
  LOG_EXIT_ON_RETURN();
  if (json == nullptr || record == nullptr) {
    LOG_ERROR(L"Invalid Parameters.");
    return false;
  }
  // The record is cleared so that absent keys read as zero or empty and no earlier contents
  // survive.
  std::memset(record, 0, sizeof *record);
  Json::Value object;
  bool ok = ParseTenantObject(json, &object);
  if (ok) {
    // An exception thrown by the JSON library while values are read becomes a logged failure
    // instead of escaping.
    try {
      ok = FillRecord(object, record);
    } catch (const std::exception& e) {
      LOG_ERROR(L"Reading the tenant record failed: %S", e.what());
      ok = false;
    }
  }
  // On failure the record is wiped with SecureZeroMemory, so a half-filled record keeps no
  // password.
  if (!ok) ::SecureZeroMemory(record, sizeof *record);
  return ok;
}
