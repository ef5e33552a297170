/*
 * Builds the fixed three-entry package table in enum order. From a package's file name, it decides
 * whether that package is the product package or the tenant configuration, and which folder it
 * goes into.
 */
#include "agent/upgrade/agent_package_table.h"

#include <cstring>
#include <cwchar>

namespace {

struct PackageSection {
  const wchar_t* name;
  const char* text;
};

constexpr PackageSection kSections[kAgentPackageCount] = {
    {L"CLAGNT32", "CLAGNT32"},
    {L"CVAV32", "CVAV32"},
    {L"config", "config"},
};

}  // namespace

AgentPackageTable::AgentPackageTable() {
  for (int index = 0; index < kAgentPackageCount; ++index) {
    packages[index].section = kSections[index].name;
    packages[index].sectionText = kSections[index].text;
    // Zeroed so that each package starts with empty information until the manifest fills it in.
    std::memset(&packages[index].info, 0, sizeof(packages[index].info));
  }
}

bool IsProductPackageName(const wchar_t* fileName) {
  return fileName != nullptr &&
         (std::wcscmp(fileName, L"CVNT64.EXE") == 0 || std::wcscmp(fileName, L"CVNTDESK.EXE") == 0);
}

bool IsTenantConfigName(const wchar_t* fileName) {
  return fileName != nullptr && _wcsicmp(fileName, L"clagnt.dat") == 0;
}

PackageDestination ChoosePackageDestination(const wchar_t* fileName, bool autoReboot,
                                            bool productFolderKnown) {
  // Example: "cvnt64.exe" is not a product name, because the compare keeps case, so it goes to the
  // agent folder. "CVNT64.EXE" without an automatic restart is skipped.
  if (!IsProductPackageName(fileName)) return PackageDestination::kAgentDownloadFolder;
  if (!autoReboot) return PackageDestination::kSkip;
  return productFolderKnown ? PackageDestination::kProductDownloadFolder
                            : PackageDestination::kProductFolderUnknown;
}
