// Agent data store items written and read by the program.
#include "run/report/pending_action.h"

#include <gtest/gtest.h>

#include <string>

#include "run/report/agent_data_items.h"
#include "run/report/client_blob_data.h"
#include "support/test_support.h"

using namespace testing_support;

namespace {

std::wstring ConfigFolder() { return ProgramFolder() + L"config"; }

class PendingActionTest : public ::testing::Test {
 protected:
  void SetUp() override { ::DeleteFileW((ConfigFolder() + L"\\agentstore.ini").c_str()); }
  void TearDown() override { ::DeleteFileW((ConfigFolder() + L"\\agentstore.ini").c_str()); }
};

TEST_F(PendingActionTest, StoredItemsReadBack) {
  const BYTE pending = 1;
  EXPECT_TRUE(SetPendingAction(DB_ID_CLIENT_PENDING_AV_INST_STATUS, &pending, sizeof pending));
  BYTE read = 0;
  EXPECT_TRUE(GetClientBlobData(DB_ID_CLIENT_PENDING_AV_INST_STATUS, &read, sizeof read));
  EXPECT_EQ(read, 1);

  const DWORD flag = 1;
  EXPECT_TRUE(SetClientBlobData(DB_ID_SP_VERSION_DOWNLOADED_FLAG, &flag, sizeof flag));
  DWORD flagRead = 0;
  EXPECT_TRUE(GetClientBlobData(DB_ID_SP_VERSION_DOWNLOADED_FLAG, &flagRead, sizeof flagRead));
  EXPECT_EQ(flagRead, 1u);
  EXPECT_FALSE(GetClientBlobData(DB_ID_UP_VERSION_DOWNLOADED_FLAG, &flagRead, sizeof flagRead));
}

TEST_F(PendingActionTest, MissingDataOrSizeFailsAndStoresNothing) {
  DWORD value = 1;
  EXPECT_FALSE(SetPendingAction(DB_ID_CLIENT_PENDING_AV_INST_STATUS, nullptr, 1));
  EXPECT_FALSE(SetPendingAction(DB_ID_CLIENT_PENDING_AV_INST_STATUS, &value, 0));
  EXPECT_FALSE(SetClientBlobData(65, nullptr, 4));
  EXPECT_FALSE(SetClientBlobData(65, &value, 0));
  EXPECT_FALSE(GetClientBlobData(65, nullptr, 4));
  EXPECT_FALSE(GetClientBlobData(65, &value, 0));
  EXPECT_FALSE(FileExists(ConfigFolder() + L"\\agentstore.ini"));
}

TEST_F(PendingActionTest, StoreThatCannotBeOpenedFails) {
  // Without its config folder the agent's store cannot be opened.
  const std::wstring away = ProgramFolder() + L"config_away";
  ASSERT_TRUE(::MoveFileW(ConfigFolder().c_str(), away.c_str()));
  const BYTE pending = 1;
  DWORD value = 0;
  BOOL set = SetPendingAction(DB_ID_CLIENT_PENDING_AV_INST_STATUS, &pending, 1);
  BOOL setBlob = SetClientBlobData(65, &value, sizeof value);
  BOOL get = GetClientBlobData(65, &value, sizeof value);
  ASSERT_TRUE(::MoveFileW(away.c_str(), ConfigFolder().c_str()));
  EXPECT_FALSE(set);
  EXPECT_FALSE(setBlob);
  EXPECT_FALSE(get);
}

}  // namespace
