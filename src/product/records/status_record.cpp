/*
 * Turns an error code into the status record file. The code's detail key is looked up in a table
 * built from the detail-key list, and a StatusRecordBuilder composes the JSON object with the
 * current UTC time. The serialized text then replaces the file's content in the client agent root
 * folder. A code without a detail key produces no record and leaves the file untouched.
 */
#include "product/records/status_record.h"

#include <cstring>
#include <string>

#include "platform/file_paths.h"
#include "platform/scoped_types.h"
#include "run/report/status_detail_keys.h"
#include "product/records/status_record_builder.h"
#include "run/log/log.h"
#include "vexamisc.h"
#include "run/report/error_codes.h"

const wchar_t kStatusRecordName[] = L"INSTSTS.JSON";

namespace {

// Capacity, in wide characters, of the root folder buffer; the joined file path is still held to
// MAX_PATH below.
constexpr DWORD kRootFolderSize = 520;

struct DetailKey {
  DWORD code;
  const char* key;
};

#define VEXA_DETAIL_KEY(code, key, name, meaning, firstCheck) {code, key},

// Each entry of the list expands to one {code, key} pair; the other columns are dropped.
const DetailKey kDetailKeys[] = {VEXA_STATUS_DETAIL_KEYS(VEXA_DETAIL_KEY)};

#undef VEXA_DETAIL_KEY

}  // namespace

// The scan runs in table order, so for a code listed twice the first entry's key wins.
const char* FindStatusDetailKey(DWORD code) {
  for (const DetailKey& entry : kDetailKeys) {
    if (entry.code == code) return entry.key;
  }
  return nullptr;
}

bool WriteErrorLogInJson(DWORD code) {
  LOG_INFO(L"start.");
  LOG_EXIT_ON_RETURN();
  LOG_INFO(L"Error found : %d", static_cast<int>(code));
  SYSTEMTIME now;
  ::GetSystemTime(&now);

  const char* detail = FindStatusDetailKey(code);
  if (detail == nullptr) {
    LOG_INFO(L"No status record for this error.");
    return false;
  }
  // Only DRIVER_REBOOT_PENDING gets the second hint; every other code gets the first.
  const char* hint = code == DRIVER_REBOOT_PENDING ? "avishr2" : "avishr1";

  StatusRecordBuilder builder;
  builder.SetTime("dt", now);  // the member is left out when the time cannot be converted
  ScopedHeapMem text;
  // The chain stops at the first failing call, so nothing reaches the file unless every member was
  // set and the text was built.
  if (!builder.SetInteger("app", 1) || !builder.SetString("dtl", detail) ||
      !builder.SetUnsigned("ecd", code) || !builder.SetString("hr", hint) ||
      !builder.Serialize(&text)) {
    LOG_ERROR(L"composing the status record failed.");
    return false;
  }
  const char* json = static_cast<const char*>(text.get());
  // Logged without its line feed, which would break the log line.
  std::string logged(json);
  if (!logged.empty() && logged.back() == '\n') logged.pop_back();
  LOG_INFO(L"Json data : %S", logged.c_str());
  if (!WriteInstallationInfoInInststs(json)) {
    LOG_ERROR(L"WriteInstallationInfoInInststs failed");
    return false;
  }
  return true;
}

bool WriteInstallationInfoInInststs(const char* text) {
  LOG_INFO(L"start.");
  LOG_EXIT_ON_RETURN();
  if (text == nullptr) {
    LOG_ERROR(L"empty string");
    return false;
  }
  wchar_t path[kRootFolderSize] = {};
  if (!GetClientAgentRootDir(path, kRootFolderSize)) {
    LOG_ERROR(L"GetClientAgentRootDir failed");
    return false;
  }
  // The file path itself must fit a path buffer.
  if (!JoinPath(path, MAX_PATH, path, kStatusRecordName)) {
    LOG_ERROR(L"StringCchCat failed");
    return false;
  }
  // CREATE_ALWAYS truncates an existing record before the new text goes in; other readers may open
  // the file meanwhile.
  ScopedHandle file(::CreateFileW(path, GENERIC_READ | GENERIC_WRITE, FILE_SHARE_READ, nullptr,
                                  CREATE_ALWAYS, FILE_ATTRIBUTE_NORMAL, nullptr));
  if (!file) {
    LOG_ERROR(L"_topen failed");
    return false;
  }
  const DWORD length = static_cast<DWORD>(std::strlen(text));
  DWORD written = 0;
  // A short write counts as failure, and the bytes already written stay in the file.
  if (!::WriteFile(file.get(), text, length, &written, nullptr) || written != length) {
    LOG_ERROR(L"_write failed");
    return false;
  }
  return true;
}
