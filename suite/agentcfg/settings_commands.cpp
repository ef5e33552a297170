// show, set and unset: the INI files of config\ as text.
#include <windows.h>

#include <vector>

#include "../common/ini_value.h"
#include "../common/module_config.h"
#include "commands.h"
#include "platform/file_paths.h"
#include "secret_input.h"
#include "secret_settings.h"

namespace {

// Every section name, or the entries of one section, as a list of texts.
std::vector<std::wstring> ReadList(const std::wstring& path, const wchar_t* section) {
  // The profile functions fill the buffer with NUL-terminated texts closed by an extra NUL, and
  // signal a cut list by returning the buffer size minus 2.
  std::vector<wchar_t> buffer(4096);
  DWORD length = 0;
  for (;;) {
    DWORD size = static_cast<DWORD>(buffer.size());
    length = section == nullptr
                 ? ::GetPrivateProfileSectionNamesW(buffer.data(), size, path.c_str())
                 : ::GetPrivateProfileSectionW(section, buffer.data(), size, path.c_str());
    // A result of size minus 2 may be a cut list, so the buffer grows fourfold: 4096, 16384,
    // 65536, 262144, 1048576, 4194304 characters; at the last size the list is taken as it is.
    if (length + 2 < size || size >= (1u << 22)) break;
    buffer.resize(buffer.size() * 4);
  }
  std::vector<std::wstring> list;
  // Each step skips the text just stored and its NUL; the walk ends at the empty text closing the
  // list or at the reported length.
  for (const wchar_t* entry = buffer.data(); entry < buffer.data() + length && *entry != L'\0';
       entry += list.back().size() + 1) {
    list.emplace_back(entry);
  }
  return list;
}

// Settings shown only as set or not: the encrypted ones, the uninstall
// master seed and the old agent's uninstall password details (item 2).
bool IsSecretEntry(const std::wstring& section, const std::wstring& key) {
  // Here the section is compared without case but untrimmed, unlike in IsSecretSetting; keys of
  // CATEGORY_3 are item numbers tested by IsSecretItem.
  return IsSecretSetting(section, key) ||
         (_wcsicmp(section.c_str(), L"CATEGORY_3") == 0 && IsSecretItem(key));
}

void ShowFile(const wchar_t* title, const std::wstring& path) {
  Print(L"# " + std::wstring(title) + L": " + path + L"\n");
  if (!PathExists(path.c_str())) {
    Print(L"(no file)\n\n");
    return;
  }
  for (const std::wstring& section : ReadList(path, nullptr)) {
    Print(L"[" + section + L"]\n");
    for (const std::wstring& entry : ReadList(path, section.c_str())) {
      // An entry without '=' gives a key that is the whole entry.
      size_t equals = entry.find(L'=');
      std::wstring key = entry.substr(0, equals);
      if (IsSecretEntry(section, key)) {
        // Only a non-empty value counts as set: "password=" prints as "password=", while
        // "password=x" prints the hidden-value text.
        bool set = equals != std::wstring::npos && equals + 1 < entry.size();
        Print(key + L"=" + (set ? HiddenValueText(section, key) : L"") + L"\n");
      } else {
        Print(entry + L"\n");
      }
    }
  }
  Print(L"\n");
}

}  // namespace

// Only "agent" and "prodver" name files, so the data store that show prints cannot be changed by
// set or unset.
bool SettingsFilePath(const std::wstring& name, std::wstring* path) {
  if (name == L"agent") return GetOwnConfigFile(L"agent.ini", path);
  if (name == L"prodver") return GetOwnConfigFile(L"prodver.ini", path);
  return false;
}

int RunShowCommand(const Arguments& args) {
  std::wstring agent, prodver, store;
  if (!args.empty()) return kExitUsage;
  if (!SettingsFilePath(L"agent", &agent) || !SettingsFilePath(L"prodver", &prodver) ||
      !GetOwnConfigFile(L"agentstore.ini", &store)) {
    PrintError(L"agentcfg: the config folder cannot be determined\n");
    return kExitFailed;
  }
  ShowFile(L"agent settings", agent);
  ShowFile(L"product versions", prodver);
  ShowFile(L"data store", store);
  return kExitDone;
}

// set <agent|prodver> <SECTION> <key> <value|--stdin>
int RunSetCommand(const Arguments& args) {
  std::wstring path;
  if (args.size() != 4 || !SettingsFilePath(args[0], &path)) return kExitUsage;
  // Checked before the stdin rule: the proxy password is refused even with --stdin, since it is
  // written only through the proxy command.
  if (IsEncryptedSetting(args[1], args[2])) {
    PrintError(L"agentcfg: set the proxy password with: agentcfg proxy --password-stdin\n");
    return kExitUsage;
  }
  bool fromInput = args[3] == kStdinOption;
  if (IsSecretSetting(args[1], args[2]) && !fromInput) {
    PrintError(L"agentcfg: a secret is read from standard input: agentcfg set " + args[0] + L" " +
               args[1] + L" " + args[2] + L" --stdin\n");
    return kExitUsage;
  }
  std::wstring value;
  // --stdin is also accepted for settings that are not secret; the value is then the first line of
  // standard input.
  if (fromInput && !ReadSecretLine(&value)) {
    PrintError(L"agentcfg: no value on standard input\n");
    return kExitUsage;
  }
  bool written = WriteIniText(path, args[1].c_str(), args[2].c_str(),
                              fromInput ? value.c_str() : args[3].c_str());
  // Wiped whether or not the write succeeded; for a value from the command line the string is
  // already empty.
  WipeText(&value);
  if (!written) {
    PrintError(L"agentcfg: cannot write " + path + L"\n");
    return kExitFailed;
  }
  return kExitDone;
}

// unset <agent|prodver> <SECTION> <key>
int RunUnsetCommand(const Arguments& args) {
  std::wstring path;
  if (args.size() != 3 || !SettingsFilePath(args[0], &path)) return kExitUsage;
  // No file means nothing to remove, so unset succeeds without creating one.
  if (!PathExists(path.c_str())) return kExitDone;
  if (!WriteIniText(path, args[1].c_str(), args[2].c_str(), nullptr)) {
    PrintError(L"agentcfg: cannot write " + path + L"\n");
    return kExitFailed;
  }
  return kExitDone;
}
