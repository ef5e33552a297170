// The packages of a client-agent upgrade: the agent setup, the protection
// product package and the tenant configuration, and where each one goes.
#pragma once

#include <windows.h>

#include "integrity/manifest_records.h"

constexpr int kAgentPackageCount = 3;

enum : int {
  AGENT_PACKAGE_SETUP = 0,    // section "CLAGNT32": the client-agent setup executable
  AGENT_PACKAGE_PRODUCT = 1,  // section "CVAV32": the protection product package
  AGENT_PACKAGE_CONFIG = 2,   // section "config": always "clagnt.dat", not in the manifest
};

struct AgentPackage {
  const wchar_t* section;
  const char* sectionText;  // the same name as 8-bit text, for the log lines that take one
  PackageFileInfo info;
};

// The three packages in their order, with empty package information.
struct AgentPackageTable {
  AgentPackageTable();
  AgentPackage packages[kAgentPackageCount];
};

enum class PackageDestination {
  kAgentDownloadFolder,    // the agent's download folder
  kProductDownloadFolder,  // the protection product's download folder
  kSkip,                   // not downloaded at all
  kProductFolderUnknown,   // belongs in the product download folder, which is unknown
};

// The protection product package names "CVNT64.EXE" and "CVNTDESK.EXE",
// compared with their case: a name in other letters is an ordinary package.
bool IsProductPackageName(const wchar_t* fileName);

// "clagnt.dat" without regard to case: the tenant configuration, prepared
// from the installed agent's copy instead of being downloaded.
bool IsTenantConfigName(const wchar_t* fileName);

// Where a package goes. The protection product package is fetched only for
// an upgrade that restarts the computer by itself, into the product download
// folder (the upgrade cannot go on when that folder is unknown); otherwise it
// is skipped.
PackageDestination ChoosePackageDestination(const wchar_t* fileName, bool autoReboot,
                                            bool productFolderKnown);
