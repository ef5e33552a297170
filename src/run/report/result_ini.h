// The result INI files and events through which the client agent learns the
// outcome of a client-agent job.
#pragma once

#include <windows.h>

constexpr wchar_t kResultSection[] = L"UPGRD_RESULT_INFO";
constexpr wchar_t kInstallResultKey[] = L"InstallResult";
constexpr wchar_t kServicePackResultFile[] = L"SPResult.ini";
constexpr wchar_t kUpgradeResultFile[] = L"UPResult.ini";
constexpr wchar_t kServicePackStatusEvent[] = L"Global\\CV_Sp_Upgrd_Status";
constexpr wchar_t kUpgradeStatusEvent[] = L"Global\\CV_Up_Upgrd_Status";
constexpr wchar_t kOptionChangeEvent[] = L"Global\\OnlineUIGeneralOptionChangeEvent";
// Size in characters of the text an error code is formatted into.
constexpr size_t kResultValueChars = 100;

// Writes value under key in section "UPGRD_RESULT_INFO" of fileName in the
// agent's result folder, then opens and sets eventName. Fails when the value,
// the key or the file name is missing, the folder cannot be found or the file
// cannot be written (then no event is set); an event that cannot be opened,
// or none named, is logged and does not make it fail. After a failure the
// thread's last error is the failing call's (ERROR_INVALID_PARAMETER for a
// missing argument).
BOOL WriteInstallResultInIni(const wchar_t* value, const wchar_t* key, const wchar_t* fileName,
                             const wchar_t* eventName);
