// The commands of agentcfg.exe. Each takes the arguments after its own name
// and returns the process exit code: 0 done, 1 bad usage, 2 failed.
#pragma once

#include <string>
#include <vector>

using Arguments = std::vector<std::wstring>;

enum ExitCode { kExitDone = 0, kExitUsage = 1, kExitFailed = 2 };

int RunShowCommand(const Arguments& args);
int RunSetCommand(const Arguments& args);
int RunUnsetCommand(const Arguments& args);
int RunItemCommand(const Arguments& args);
int RunProxyCommand(const Arguments& args);

// Writes text to standard output (or standard error) as UTF-8.
void Print(const std::wstring& text);
void PrintError(const std::wstring& text);

// agent.ini or prodver.ini in the config folder, by the short name "agent" or "prodver".
bool SettingsFilePath(const std::wstring& name, std::wstring* path);
