/*
 * Builds the setup file's path and argument string for the install driver. Both outputs are
 * emptied first, so a refusal leaves them empty. The arguments are a quote, the installation
 * folder, escaped backslashes and a closing quote. The path is the program folder joined with
 * "build" and then with the build name.
 */
#include "product/driver/installer_command.h"

#include "platform/file_paths.h"
#include "platform/wide_string.h"

bool BuildInstallerCommand(const wchar_t* programFolder, const wchar_t* buildName,
                           const wchar_t* installFolder, wchar_t* installerPath,
                           wchar_t* arguments) {
  if (installerPath == nullptr || arguments == nullptr) return false;
  installerPath[0] = L'\0';
  arguments[0] = L'\0';
  if (programFolder == nullptr || buildName == nullptr || installFolder == nullptr) return false;
  const bool built = CopyWide(arguments, kInstallerArgumentsSize, L"\"") &&
                     AppendWide(arguments, kInstallerArgumentsSize, installFolder) &&
                     AppendWide(arguments, kInstallerArgumentsSize, L"\\\\\\\"") &&
                     JoinPath(installerPath, MAX_PATH, programFolder, L"build") &&
                     JoinPath(installerPath, MAX_PATH, installerPath, buildName);
  // A failure part way leaves a partly built string, so both outputs are cleared again.
  if (!built) {
    installerPath[0] = L'\0';
    arguments[0] = L'\0';
  }
  return built;
}
