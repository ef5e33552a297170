// The proxy record, section "PROXY" of config\agent.ini:
//   enabled   0 or 1 (required: without it ReadProxySettings fails)
//   server    proxy server name, at most 259 characters
//   port      0 to 65535
//   user      account name, at most 255 characters
//   password  hex text of the password encrypted with CryptProtectData
//             (machine scope); never the clear text
// Absent server, port, user or password read as empty or 0.
#include <windows.h>

#include <string>

#include "../common/export_guard.h"
#include "../common/ini_value.h"
#include "agent_files.h"
#include "platform/wide_string.h"
#include "proxy_secret.h"
#include "vexamisc.h"

namespace {

const wchar_t kProxySection[] = L"PROXY";

// An absent key reads as empty; a present one must fit whole.
bool ReadTextField(const std::wstring& ini, const wchar_t* key, wchar_t* field, size_t capacity) {
  std::wstring text;
  // Relies on ReadIniText reporting an absent key with ERROR_NOT_FOUND; any other failure of the
  // read fails the whole record.
  if (!ReadIniText(ini, kProxySection, key, &text)) {
    field[0] = L'\0';
    return ::GetLastError() == ERROR_NOT_FOUND;
  }
  if (!CopyWide(field, capacity, text.c_str())) {
    ::SetLastError(ERROR_INSUFFICIENT_BUFFER);
    return false;
  }
  return true;
}

bool ReadPassword(const std::wstring& ini, ProxySettings* settings) {
  std::wstring hexText;
  if (!ReadIniText(ini, kProxySection, L"password", &hexText)) {
    return ::GetLastError() == ERROR_NOT_FOUND;
  }
  // An empty value, like an absent one, leaves the password empty because ReadProxySettings zeroed
  // the record first.
  if (hexText.empty()) return true;
  std::wstring secret;
  bool ok = UnprotectSecret(hexText, &secret);
  if (ok) {
    ok = CopyWide(settings->password, _countof(settings->password), secret.c_str());
    if (!ok) ::SetLastError(ERROR_INSUFFICIENT_BUFFER);
  }
  ::SecureZeroMemory(&secret[0], secret.size() * sizeof(wchar_t));
  return ok;
}

// True only when a terminator lies within capacity characters, so the check never reads past the
// fixed array; a field filled to its capacity with no terminator fails.
bool Fits(const wchar_t* text, size_t capacity) {
  for (size_t i = 0; i < capacity; ++i) {
    if (text[i] == L'\0') return true;
  }
  return false;
}

}  // namespace

unsigned char __cdecl ReadProxySettings(ProxySettings* settings) {
  return GuardExport<unsigned char>(0, [&]() -> unsigned char {
    std::wstring ini;
    if (settings == nullptr) {
      ::SetLastError(ERROR_INVALID_PARAMETER);
      return 0;
    }
    ::SecureZeroMemory(settings, sizeof *settings);
    DWORD enabled = 0;
    DWORD port = 0;
    // The limit 1 restricts enabled to 0 or 1, and without this key the whole read fails; port,
    // below, may be absent and then reads 0, with 0xFFFF as its limit.
    if (!GetAgentIniPath(&ini) || !ReadIniNumber(ini, kProxySection, L"enabled", 1, &enabled)) {
      return 0;
    }
    if (!ReadIniNumber(ini, kProxySection, L"port", 0xFFFF, &port) &&
        ::GetLastError() != ERROR_NOT_FOUND) {
      return 0;
    }
    if (!ReadTextField(ini, L"server", settings->serverName, _countof(settings->serverName)) ||
        !ReadTextField(ini, L"user", settings->userName, _countof(settings->userName)) ||
        !ReadPassword(ini, settings)) {
      ::SecureZeroMemory(settings, sizeof *settings);
      return 0;
    }
    settings->enabled = static_cast<BYTE>(enabled);
    settings->port = static_cast<WORD>(port);
    return 1;
  });
}

unsigned char __cdecl WriteProxySettings(const ProxySettings* settings) {
  return GuardExport<unsigned char>(0, [&]() -> unsigned char {
    std::wstring ini;
    if (settings == nullptr || settings->enabled > 1 ||
        !Fits(settings->serverName, _countof(settings->serverName)) ||
        !Fits(settings->userName, _countof(settings->userName)) ||
        !Fits(settings->password, _countof(settings->password))) {
      ::SetLastError(ERROR_INVALID_PARAMETER);
      return 0;
    }
    std::wstring protectedPassword;
    // The password is encrypted before any key is written, so a protection failure leaves the file
    // unchanged; an empty password is stored as empty text.
    if (settings->password[0] != L'\0') {
      std::wstring secret(settings->password);
      bool protectedOk = ProtectSecret(secret, &protectedPassword);
      ::SecureZeroMemory(&secret[0], secret.size() * sizeof(wchar_t));
      if (!protectedOk) return 0;
    }
    // The keys are written one by one in this order and the chain stops at the first failure,
    // leaving the keys written before it in place.
    bool ok = GetAgentIniPath(&ini) &&
              WriteIniNumber(ini, kProxySection, L"enabled", settings->enabled) &&
              WriteIniText(ini, kProxySection, L"server", settings->serverName) &&
              WriteIniNumber(ini, kProxySection, L"port", settings->port) &&
              WriteIniText(ini, kProxySection, L"user", settings->userName) &&
              WriteIniText(ini, kProxySection, L"password", protectedPassword.c_str());
    return ok ? 1 : 0;
  });
}
