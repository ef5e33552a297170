// The packages of a client-agent upgrade: which one goes where and which
// names are taken as they stand.
#include "agent/upgrade/agent_package_table.h"

#include <gtest/gtest.h>

#include "support/test_support.h"

namespace {

struct DestinationCase {
  const wchar_t* fileName;
  bool autoReboot;
  bool productFolderKnown;
  PackageDestination expected;
};

const DestinationCase kDestinationCases[] = {
    // The product package, by its exact names: only an automatic restart
    // with a known product folder fetches it, into that folder.
    {L"CVNT64.EXE", true, true, PackageDestination::kProductDownloadFolder},
    {L"CVNTDESK.EXE", true, true, PackageDestination::kProductDownloadFolder},
    {L"CVNT64.EXE", false, true, PackageDestination::kSkip},
    {L"CVNTDESK.EXE", false, true, PackageDestination::kSkip},
    {L"CVNTDESK.EXE", false, false, PackageDestination::kSkip},
    // An automatic restart needs it: with no product folder the upgrade fails.
    {L"CVNT64.EXE", true, false, PackageDestination::kProductFolderUnknown},
    {L"CVNTDESK.EXE", true, false, PackageDestination::kProductFolderUnknown},
    // In other letters it is an ordinary package of the agent.
    {L"cvntdesk.exe", false, true, PackageDestination::kAgentDownloadFolder},
    {L"cvntdesk.exe", true, true, PackageDestination::kAgentDownloadFolder},
    {L"Cvnt64.exe", true, true, PackageDestination::kAgentDownloadFolder},
    {L"CVNT64.EXE.bak", true, true, PackageDestination::kAgentDownloadFolder},
    {L"vexaagent.exe", false, false, PackageDestination::kAgentDownloadFolder},
    {L"clagnt.dat", true, true, PackageDestination::kAgentDownloadFolder},
};

}  // namespace

TEST(AgentPackageTable, ThreeSectionsInTheirOrderWithNothingRead) {
  const AgentPackageTable table;
  const wchar_t* sections[] = {L"CLAGNT32", L"CVAV32", L"config"};
  const char* texts[] = {"CLAGNT32", "CVAV32", "config"};
  for (int index = 0; index < kAgentPackageCount; ++index) {
    SCOPED_TRACE(index);
    EXPECT_STREQ(sections[index], table.packages[index].section);
    EXPECT_STREQ(texts[index], table.packages[index].sectionText);
    EXPECT_STREQ(L"", table.packages[index].info.fileName);
    EXPECT_EQ(0u, table.packages[index].info.fileLength);
    EXPECT_STREQ("", table.packages[index].info.md5Text);
  }
}

TEST(AgentPackageTable, DestinationByNameAndUpgradeKind) {
  for (const DestinationCase& test : kDestinationCases) {
    SCOPED_TRACE(testing_support::Narrow(test.fileName));
    SCOPED_TRACE(test.autoReboot);
    SCOPED_TRACE(test.productFolderKnown);
    EXPECT_EQ(test.expected,
              ChoosePackageDestination(test.fileName, test.autoReboot, test.productFolderKnown));
  }
}

TEST(AgentPackageTable, TenantConfigurationNameIgnoresCase) {
  EXPECT_TRUE(IsTenantConfigName(L"clagnt.dat"));
  EXPECT_TRUE(IsTenantConfigName(L"CLAGNT.DAT"));
  EXPECT_FALSE(IsTenantConfigName(L"clagnt.dat.old"));
  EXPECT_FALSE(IsTenantConfigName(L"clagnt"));
  EXPECT_FALSE(IsTenantConfigName(L""));
  EXPECT_FALSE(IsTenantConfigName(nullptr));
}
