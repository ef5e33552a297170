// proxy [--enabled 0|1] [--server S] [--port N] [--user U] [--password P]:
// changes the given fields of the stored proxy record (the others stay);
// the library encrypts the password.
#include <windows.h>

#include "../common/ini_value.h"
#include "commands.h"
#include "platform/wide_string.h"
#include "vexamisc.h"

namespace {

bool ApplyOption(const std::wstring& name, const std::wstring& value, ProxySettings* settings) {
  DWORD number = 0;
  if (name == L"--enabled" && ParseDecimal(value, 1, &number)) {
    settings->enabled = static_cast<BYTE>(number);
    return true;
  }
  if (name == L"--port" && ParseDecimal(value, 0xFFFF, &number)) {
    settings->port = static_cast<WORD>(number);
    return true;
  }
  if (name == L"--server") {
    return CopyWide(settings->serverName, _countof(settings->serverName), value.c_str());
  }
  if (name == L"--user") {
    return CopyWide(settings->userName, _countof(settings->userName), value.c_str());
  }
  if (name == L"--password") {
    return CopyWide(settings->password, _countof(settings->password), value.c_str());
  }
  return false;
}

}  // namespace

int RunProxyCommand(const Arguments& args) {
  if (args.empty() || args.size() % 2 != 0) return kExitUsage;
  ProxySettings settings = {};
  if (!ReadProxySettings(&settings)) {  // nothing stored yet: a new, enabled record
    ::SecureZeroMemory(&settings, sizeof settings);
    settings.enabled = 1;
  }
  int result = kExitDone;
  for (size_t i = 0; i < args.size() && result == kExitDone; i += 2) {
    if (!ApplyOption(args[i], args[i + 1], &settings)) {
      PrintError(L"agentcfg: bad or too long value for " + args[i] + L"\n");
      result = kExitUsage;
    }
  }
  if (result == kExitDone && !WriteProxySettings(&settings)) {
    PrintError(L"agentcfg: cannot store the proxy settings\n");
    result = kExitFailed;
  }
  ::SecureZeroMemory(&settings, sizeof settings);
  return result;
}
