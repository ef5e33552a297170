// The settings agentcfg treats as secrets: never printed, and accepted only
// from standard input.
#pragma once

#include <string>

// Kept encrypted by the library: the proxy password, written only through
// "proxy".
bool IsEncryptedSetting(const std::wstring& section, const std::wstring& key);

// Every secret of agent.ini: the encrypted settings and the uninstall master seed.
bool IsSecretSetting(const std::wstring& section, const std::wstring& key);

// Data store items that are secrets: item 2, the uninstall password details.
bool IsSecretItem(const std::wstring& item);

// What is printed instead of a secret's value.
const wchar_t* HiddenValueText(const std::wstring& section, const std::wstring& key);
