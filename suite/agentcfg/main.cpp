// agentcfg.exe: seeds and shows the state of the agent support library and
// the product-version library, kept in the config\ folder beside this
// program (put it beside vexamisc.dll). docs/suite.md lists every setting.
#include <windows.h>

#include "commands.h"

namespace {

const wchar_t kUsage[] =
    L"usage: agentcfg show\n"
    L"       agentcfg set <agent|prodver> <SECTION> <key> <value|--stdin>\n"
    L"       agentcfg unset <agent|prodver> <SECTION> <key>\n"
    L"       agentcfg item get <id> | item set <id> <hex|--stdin> | item dword <id> <n>"
    L" | item delete <id>\n"
    L"       agentcfg proxy [--enabled 0|1] [--server S] [--port N] [--user U]"
    L" [--password-stdin]\n"
    L"Secrets (the proxy password, the uninstall master seed and item 2) are\n"
    L"read from standard input, one line, and never printed.\n";

}  // namespace

int wmain(int argc, wchar_t** argv) {
  if (argc < 2) {
    PrintError(kUsage);
    return kExitUsage;
  }
  std::wstring command(argv[1]);
  Arguments args(argv + 2, argv + argc);
  int result = kExitUsage;
  if (command == L"show")
    result = RunShowCommand(args);
  else if (command == L"set")
    result = RunSetCommand(args);
  else if (command == L"unset")
    result = RunUnsetCommand(args);
  else if (command == L"item")
    result = RunItemCommand(args);
  else if (command == L"proxy")
    result = RunProxyCommand(args);
  if (result == kExitUsage) PrintError(kUsage);
  // Leave no copy of the arguments behind (secrets are refused there, but a
  // mistyped one may still have been given).
  for (std::wstring& arg : args) ::SecureZeroMemory(&arg[0], arg.size() * sizeof(wchar_t));
  return result;
}
