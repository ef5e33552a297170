// proxy [--enabled 0|1] [--server S] [--port N] [--user U] [--password-stdin]:
// changes the given fields of the stored proxy record (the others stay); the
// password is read from standard input, never taken from the command line,
// and the library encrypts it.
#include <windows.h>

#include "../common/ini_value.h"
#include "commands.h"
#include "platform/wide_string.h"
#include "secret_input.h"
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
  return false;
}

const wchar_t kPasswordStdinOption[] = L"--password-stdin";

bool ReadPassword(ProxySettings* settings) {
  std::wstring password;
  bool ok = ReadSecretLine(&password) &&
            CopyWide(settings->password, _countof(settings->password), password.c_str());
  WipeText(&password);
  return ok;
}

}  // namespace

int RunProxyCommand(const Arguments& args) {
  if (args.empty()) return kExitUsage;
  for (const std::wstring& arg : args) {
    if (arg == L"--password") {
      PrintError(L"agentcfg: the password is read from standard input: --password-stdin\n");
      return kExitUsage;
    }
  }
  ProxySettings settings = {};
  if (!ReadProxySettings(&settings)) {  // nothing stored yet: a new, enabled record
    ::SecureZeroMemory(&settings, sizeof settings);
    settings.enabled = 1;
  }
  int result = kExitDone;
  size_t i = 0;
  while (i < args.size() && result == kExitDone) {
    if (args[i] == kPasswordStdinOption) {  // the one option without a value
      if (!ReadPassword(&settings)) {
        PrintError(L"agentcfg: no password, or one too long, on standard input\n");
        result = kExitUsage;
      }
      i += 1;
    } else if (i + 1 < args.size() && ApplyOption(args[i], args[i + 1], &settings)) {
      i += 2;
    } else {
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
