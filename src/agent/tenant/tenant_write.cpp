/*
 * Writes changes into the tenant configuration file by editing its existing JSON object rather
 * than rebuilding it. UpdateTenantFile reads and deciphers the file, parses the object, applies a
 * change supplied by the caller, then serializes, enciphers and replaces the file. Any failing
 * step stops the chain before ReplaceTenantFile, so the file is left as it was.
 * WriteTenantClientInfo's change copies record fields into keys through the fixed-width field
 * converters; SetDetectOtherAV's change sets a single key.
 */
#include "agent/tenant/tenant_write.h"

#include <cstring>
#include <exception>
#include <string>
#include <vector>

#include "agent/tenant/tenant_file.h"
#include "agent/tenant/tenant_json.h"
#include "agent/tenant/tenant_text.h"
#include "run/log/log.h"

namespace {

// Change is any callable that takes a Json::Value*, and caller names the function in the log
// lines. An exception thrown from change counts as a failure, and nothing is written.
template <typename Change>
bool UpdateTenantFile(const char* caller, const wchar_t* path, Change change) {
  std::vector<char> json(kTenantTextSize, '\0');
  std::vector<char> stored(kTenantTextSize, '\0');
  std::string text;
  Json::Value object;
  bool ok = ReadTenantClientInfo(path, json.data(), kTenantTextSize);
  if (!ok) VEXA_LOG_AS(caller, LOG_LEVEL_ERROR, L"ReadTenantClientInfo failed for (%s)", path);
  ok = ok && ParseTenantObject(json.data(), &object);
  if (ok) {
    try {
      change(&object);
    } catch (const std::exception& e) {
      VEXA_LOG_AS(caller, LOG_LEVEL_ERROR, L"Changing the tenant configuration failed: %S",
                  e.what());
      ok = false;
    }
  }
  ok = ok && SerializeTenantObject(object, &text) &&
       EncryptTenantText(text.c_str(), stored.data(), kTenantTextSize) &&
       ReplaceTenantFile(path, std::string(stored.data()));
  ::SecureZeroMemory(json.data(), json.size());
  // The text held the plain JSON, so it is cleared just like the read buffer.
  if (!text.empty()) ::SecureZeroMemory(&text[0], text.size());
  return ok;
}

// A fixed-width 8-bit field, terminated or filling its width.
Json::Value NarrowValue(const char* field, size_t size) {
  // A field with no zero byte within size is taken at its full width, so an unterminated field is
  // never read past its end.
  const void* zero = std::memchr(field, '\0', size);
  const size_t length = zero != nullptr ? static_cast<const char*>(zero) - field : size;
  return Json::Value(field, field + length);
}

Json::Value Utf8Value(const wchar_t* field, size_t size) {
  size_t length = 0;
  while (length < size && field[length] != L'\0') ++length;
  if (length == 0) return Json::Value("");
  // The first call only measures the UTF-8 length. If it returns 0, the key gets an empty string
  // rather than a partial conversion.
  const int bytes = ::WideCharToMultiByte(CP_UTF8, 0, field, static_cast<int>(length), nullptr, 0,
                                          nullptr, nullptr);
  std::string text(bytes > 0 ? static_cast<size_t>(bytes) : 0, '\0');
  if (bytes > 0) {
    ::WideCharToMultiByte(CP_UTF8, 0, field, static_cast<int>(length), &text[0], bytes, nullptr,
                          nullptr);
  }
  return Json::Value(text);
}

#define NARROW(field) NarrowValue(record.field, sizeof record.field)
#define WIDE(field) Utf8Value(record.field, sizeof record.field / sizeof(wchar_t))

void SetRecordKeys(const TenantClientInfo& record, Json::Value* object) {
  Json::Value& o = *object;
  o["tenantId"] = NARROW(tenantId);
  // Keys written only under a flag keep the value the file already held when the flag is clear,
  // since the object started from the file.
  if (record.hasValidityPeriod) {
    o["validityPeriod"] = Json::Value(static_cast<Json::Int64>(record.validityPeriodStored));
  }
  if (record.hasPassword) o["password"] = NARROW(password);
  o["groupId"] = NARROW(groupId);
  o["groupName"] = NARROW(groupName);
  o["buildURL"] = WIDE(buildURL);
  o["clientInstallationPath"] = WIDE(clientInstallationPath);
  o["isProxySet"] = Json::Value(record.isProxySet);
  o["proxyServer"] = WIDE(proxyServer);
  o["proxyPort"] = Json::Value(static_cast<Json::UInt>(record.proxyPort));
  o["proxyUserName"] = WIDE(proxyUserName);
  o["proxyPassword"] = WIDE(proxyPassword);
  o["locale"] = NARROW(locale);
}

#undef NARROW
#undef WIDE

}  // namespace

bool WriteTenantClientInfo(const TenantClientInfo* record, const wchar_t* path) {
  LOG_INFO(L"start.");
  LOG_EXIT_ON_RETURN();
  if (record == nullptr || path == nullptr || path[0] == L'\0') {
    LOG_ERROR(L"Invalid Parameters.");
    return false;
  }
  const bool ok = UpdateTenantFile(
      __func__, path, [record](Json::Value* object) { SetRecordKeys(*record, object); });
  return ok;
}

bool SetDetectOtherAV(int value, const wchar_t* path) {
  LOG_INFO(L"start.");
  LOG_EXIT_ON_RETURN();
  if (path == nullptr || path[0] == L'\0') {
    LOG_ERROR(L"Invalid Parameters.");
    return false;
  }
  const bool ok = UpdateTenantFile(__func__, path, [value](Json::Value* object) {
    (*object)["detectOtherAV"] = Json::Value(static_cast<Json::Int>(value));
  });
  return ok;
}
