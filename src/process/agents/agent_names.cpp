/*
 * Derives names from an agent version: the service name and the service executable's file name. It
 * also compares versions with each other and with the KnownAgentVersions table.
 */
#include "process/agents/agent_names.h"

#include "platform/wide_format.h"

const wchar_t kAppPathsKey[] = L"SOFTWARE\\Microsoft\\Windows\\CurrentVersion\\App Paths";
const wchar_t kAgentServiceExeStem[] = L"vexasrvc";

namespace {

const wchar_t kServiceNamePrefix[] = L"Client Agent";
const wchar_t kExeExtension[] = L".exe";

}  // namespace

bool IsOlderAgentVersion(const AgentVersion& version, const AgentVersion& current) {
  // Major is compared first, then minor, and equal versions are not older: 3.1 is older than 3.2
  // and 4.0.
  return version.major < current.major ||
         (version.major == current.major && version.minor < current.minor);
}

bool IsKnownAgentVersion(const AgentVersion& version) {
  // A linear scan; only major and minor take part.
  for (size_t i = 0; i < kKnownAgentVersionCount; ++i) {
    if (KnownAgentVersions[i].major == version.major &&
        KnownAgentVersions[i].minor == version.minor) {
      return true;
    }
  }
  return false;
}

bool FormatAgentServiceName(const AgentVersion& version, wchar_t* name, size_t capacity) {
  // Version 3.5 gives "Client Agent 3.5". The result is false when the name does not fit, with the
  // cut text left in name.
  return FormatWide(name, capacity, L"%s %d.%d", kServiceNamePrefix,
                    static_cast<int>(version.major), static_cast<int>(version.minor)) >= 0;
}

bool FormatAgentServiceExeName(const AgentVersion& version, wchar_t* name, size_t capacity) {
  // Version 3.0 has no digits in its file name. Other versions append the major and a two-digit
  // minor: 4.1 gives vexasrvc401.exe.
  if (version.major == 3 && version.minor == 0) {
    return FormatWide(name, capacity, L"%s%s", kAgentServiceExeStem, kExeExtension) >= 0;
  }
  return FormatWide(name, capacity, L"%s%d%02d%s", kAgentServiceExeStem,
                    static_cast<int>(version.major), static_cast<int>(version.minor),
                    kExeExtension) >= 0;
}
