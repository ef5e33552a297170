// tenantkey <key> | tenantkey --remove: the key of the agent's tenant
// configuration file "clagnt.dat" (its Base64 text); the library encrypts it.
#include <windows.h>

#include "commands.h"
#include "vexamisc.h"

int RunTenantKeyCommand(const Arguments& args) {
  if (args.size() != 1 || args[0].empty()) return kExitUsage;
  const wchar_t* key = args[0] == L"--remove" ? nullptr : args[0].c_str();
  if (!WriteTenantConfigKey(key)) {
    PrintError(L"agentcfg: cannot write the tenant configuration key\n");
    return kExitFailed;
  }
  return kExitDone;
}
