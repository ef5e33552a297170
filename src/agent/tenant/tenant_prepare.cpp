/*
 * Merges the tenant settings of a new agent's configuration file into the installed agent's file.
 * Both files are read and parsed into records before anything is written, so a failure on either
 * leaves the installed file as it was. The installed record, with the new record's settings laid
 * over it, then goes through WriteTenantClientInfo. Both records live in WipedRecord holders, so
 * their passwords are cleared on every return path.
 */
#include "agent/tenant/tenant_prepare.h"

#include <cstring>
#include <vector>

#include "agent/tenant/tenant_client_info.h"
#include "agent/tenant/tenant_file.h"
#include "agent/tenant/tenant_text.h"
#include "agent/tenant/tenant_write.h"
#include "run/log/log.h"

namespace {

const char kLogFunction[] = "PrepareCAPackgerConfig";

// A tenant record that is wiped when it goes: it holds passwords.
struct WipedRecord {
  TenantClientInfo record = {};
  ~WipedRecord() { ::SecureZeroMemory(&record, sizeof record); }
};

bool ReadRecord(const wchar_t* path, TenantClientInfo* record) {
  // The buffer is wiped before the return whether reading or parsing succeeded or not, since it
  // held the deciphered text.
  std::vector<char> json(kTenantTextSize, '\0');
  bool ok = ReadTenantClientInfo(path, json.data(), kTenantTextSize);
  if (!ok) {
    VEXA_LOG_AS(kLogFunction, LOG_LEVEL_ERROR, L"ReadTenantClientInfo failed for (%s)", path);
  } else if (!(ok = ParseTenantClientInfo(json.data(), record))) {
    VEXA_LOG_AS(kLogFunction, LOG_LEVEL_ERROR, L"ParseTenantClientInfo failed for (%s)", path);
  }
  ::SecureZeroMemory(json.data(), json.size());
  return ok;
}

// Each copy takes the whole fixed-width field, bytes after a terminator included, so the installed
// record ends up with exactly the new record's field.
#define COPY_FIELD(field) std::memcpy(&to->field, &from.field, sizeof to->field)

void CopyTenantSettings(const TenantClientInfo& from, TenantClientInfo* to) {
  COPY_FIELD(tenantId);
  COPY_FIELD(locale);
  COPY_FIELD(password);
  to->hasPassword = from.hasPassword;
  COPY_FIELD(clientInstallationPath);
  COPY_FIELD(groupId);
  to->isProxySet = from.isProxySet;
  COPY_FIELD(proxyServer);
  to->proxyPort = from.proxyPort;
  COPY_FIELD(proxyUserName);
  COPY_FIELD(proxyPassword);
  to->clientDefaultHeartBeatInterval = from.clientDefaultHeartBeatInterval;
}

#undef COPY_FIELD

}  // namespace

bool PrepareCAPackgerConfig(const wchar_t* newPath, const wchar_t* installedPath) {
  LOG_INFO(L"Start");
  LOG_EXIT_ON_RETURN();
  if (newPath == nullptr || newPath[0] == L'\0' || installedPath == nullptr ||
      installedPath[0] == L'\0') {
    LOG_ERROR(L"Invalid input");
    return false;
  }
  WipedRecord fresh;
  WipedRecord installed;
  // The installed file is read only after the new one succeeds, and either failure returns before
  // any write.
  if (!ReadRecord(newPath, &fresh.record) || !ReadRecord(installedPath, &installed.record)) {
    return false;
  }
  CopyTenantSettings(fresh.record, &installed.record);
  if (!WriteTenantClientInfo(&installed.record, installedPath)) {
    LOG_ERROR(L"WriteTenantClientInfo failed for (%s)", installedPath);
    return false;
  }
  return true;
}
