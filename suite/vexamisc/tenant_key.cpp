// The key of the agent's tenant configuration file "clagnt.dat".
//
// State: config\agent.ini [TENANT] configkey=<hex>, the key's Base64 text
// encrypted with the platform's data protection (machine scope, entropy of
// its own), as for the proxy password. The key is never kept in clear in a
// file, and no key is built into the code: an installation (or a test) seeds
// it with WriteTenantConfigKey or `agentcfg tenantkey --key TEXT`.
#include <windows.h>

#include <string>

#include "../common/export_guard.h"
#include "../common/ini_value.h"
#include "agent_files.h"
#include "platform/wide_string.h"
#include "proxy_secret.h"
#include "vexamisc.h"

namespace {

const wchar_t kTenantSection[] = L"TENANT";
const wchar_t kConfigKeyKey[] = L"configkey";
const char kTenantKeyUse[] = "vexamisc tenant config key";

unsigned char Refuse(DWORD error) {
  ::SetLastError(error);
  return 0;
}

void Wipe(std::wstring* text) {
  if (!text->empty()) ::SecureZeroMemory(&(*text)[0], text->size() * sizeof(wchar_t));
}

}  // namespace

unsigned char __cdecl GetTenantConfigKey(wchar_t* key, DWORD capacity) {
  return GuardExport<unsigned char>(0, [&]() -> unsigned char {
    if (key == nullptr || capacity == 0) return Refuse(ERROR_INVALID_PARAMETER);
    key[0] = L'\0';
    std::wstring ini;
    std::wstring stored;
    if (!GetAgentIniPath(&ini) || !ReadIniText(ini, kTenantSection, kConfigKeyKey, &stored)) {
      return 0;
    }
    if (stored.empty()) return Refuse(ERROR_INVALID_DATA);
    std::wstring clear;
    if (!UnprotectSecretFor(kTenantKeyUse, stored, &clear)) return Refuse(ERROR_INVALID_DATA);
    unsigned char ok = 1;
    if (clear.empty()) {
      ok = Refuse(ERROR_INVALID_DATA);
    } else if (!CopyWide(key, capacity, clear.c_str())) {
      key[0] = L'\0';
      ok = Refuse(ERROR_INSUFFICIENT_BUFFER);
    }
    Wipe(&clear);
    return ok;
  });
}

unsigned char __cdecl WriteTenantConfigKey(const wchar_t* key) {
  return GuardExport<unsigned char>(0, [&]() -> unsigned char {
    std::wstring ini;
    if (!GetAgentIniPath(&ini)) return 0;
    if (key == nullptr) {
      return WriteIniText(ini, kTenantSection, kConfigKeyKey, nullptr) ? 1 : 0;
    }
    if (key[0] == L'\0') return Refuse(ERROR_INVALID_PARAMETER);
    std::wstring hexText;
    if (!ProtectSecretFor(kTenantKeyUse, key, &hexText)) return 0;
    return WriteIniText(ini, kTenantSection, kConfigKeyKey, hexText.c_str()) ? 1 : 0;
  });
}
