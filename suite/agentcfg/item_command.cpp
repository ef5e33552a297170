// item get|set|dword|delete: data store items of category 3. Writes go
// through the library, reads and deletes through the store file. A secret
// item is never printed and its bytes come only from standard input.
#include <windows.h>

#include <vector>

#include "../common/hex_codec.h"
#include "../common/ini_value.h"
#include "../common/module_config.h"
#include "commands.h"
#include "platform/file_paths.h"
#include "secret_input.h"
#include "secret_settings.h"
#include "vexamisc.h"

namespace {

// The store is closed whether or not the write succeeded, and a failed close does not change the
// result.
bool SetItem(DWORD item, const void* data, DWORD size) {
  HAGENTSTORE store = nullptr;
  if (!CLOpenDatabase(&store)) return false;
  bool ok = CLSetDataByType(store, item, CL_DATA_CATEGORY, size, data) != 0;
  CLCloseDatabase(store);
  return ok;
}

}  // namespace

// item get <id> | item set <id> <hex|--stdin> | item dword <id> <number> | item delete <id>
int RunItemCommand(const Arguments& args) {
  DWORD item = 0;
  std::wstring store;
  // The id must parse as a decimal number. Reads and deletes still use the argument text as typed
  // as the INI key.
  if (args.size() < 2 || !ParseDecimal(args[1], 0xFFFFFFFF, &item)) return kExitUsage;
  // The store path is resolved before the verb is checked, so an unknown verb fails with
  // kExitFailed, not usage, when it cannot be found.
  if (!GetOwnConfigFile(L"agentstore.ini", &store)) return kExitFailed;
  const std::wstring& verb = args[0];
  const std::wstring key = args[1];
  if (verb == L"get" && args.size() == 2) {
    std::wstring text;
    if (!ReadIniText(store, L"CATEGORY_3", key.c_str(), &text)) {
      PrintError(L"agentcfg: item " + key + L" is not stored\n");
      return kExitFailed;
    }
    // A secret item is still read but shows only the placeholder, and its text is wiped either
    // way.
    Print((IsSecretItem(key) ? std::wstring(L"(secret, not shown)") : text) + L"\n");
    WipeText(&text);
    return kExitDone;
  }
  if (verb == L"delete" && args.size() == 2) {
    // Deleting from a store file that does not exist counts as done.
    if (!PathExists(store.c_str())) return kExitDone;
    return WriteIniText(store, L"CATEGORY_3", key.c_str(), nullptr) ? kExitDone : kExitFailed;
  }
  if (verb == L"set" && args.size() == 3) {
    bool fromInput = args[2] == kStdinOption;
    if (IsSecretItem(key) && !fromInput) {
      PrintError(L"agentcfg: a secret item is read from standard input: agentcfg item set " + key +
                 L" --stdin\n");
      return kExitUsage;
    }
    std::wstring hex;
    if (fromInput && !ReadSecretLine(&hex)) {
      PrintError(L"agentcfg: no value on standard input\n");
      return kExitUsage;
    }
    std::vector<unsigned char> bytes;
    // Hex that decodes to no bytes is a usage error, not a write of zero bytes.
    bool decoded = DecodeHex(fromInput ? hex : args[2], &bytes) && !bytes.empty();
    WipeText(&hex);
    int result = kExitUsage;
    if (decoded) {
      result =
          SetItem(item, bytes.data(), static_cast<DWORD>(bytes.size())) ? kExitDone : kExitFailed;
    }
    // The decoded bytes are zeroed on every path that reaches here, whether the write succeeded or
    // failed.
    if (!bytes.empty()) ::SecureZeroMemory(bytes.data(), bytes.size());
    return result;
  }
  if (verb == L"dword" && args.size() == 3) {
    DWORD value = 0;
    // The value is stored as its four raw bytes in little-endian order, so 258 is stored as 02 01
    // 00 00.
    if (!ParseDecimal(args[2], 0xFFFFFFFF, &value)) return kExitUsage;
    return SetItem(item, &value, sizeof value) ? kExitDone : kExitFailed;
  }
  // Any other verb, or a known verb with the wrong number of arguments, is a usage error.
  return kExitUsage;
}
