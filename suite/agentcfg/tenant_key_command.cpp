// tenantkey --stdin | tenantkey --remove: the key of the agent's tenant
// configuration file "clagnt.dat" (its Base64 text), read from standard
// input; the library encrypts it.
#include <windows.h>

#include "commands.h"
#include "secret_input.h"
#include "vexamisc.h"

int RunTenantKeyCommand(const Arguments& args) {
  if (args.size() != 1) return kExitUsage;
  bool remove = args[0] == L"--remove";
  if (!remove && args[0] != kStdinOption) {
    PrintError(L"agentcfg: the key is read from standard input: agentcfg tenantkey --stdin\n");
    return kExitUsage;
  }
  std::wstring key;
  if (!remove && !ReadSecretLine(&key)) {
    PrintError(L"agentcfg: no key on standard input\n");
    return kExitUsage;
  }
  bool written = WriteTenantConfigKey(remove ? nullptr : key.c_str()) != 0;
  WipeText(&key);
  if (!written) {
    PrintError(L"agentcfg: cannot write the tenant configuration key\n");
    return kExitFailed;
  }
  return kExitDone;
}
