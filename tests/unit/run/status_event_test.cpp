// The protection product status event with its one retry, with real named
// events; each test uses an event name of its own.
#include "run/report/status_event.h"

#include <gtest/gtest.h>

#include <string>
#include <thread>
#include <vector>

#include "platform/scoped_types.h"
#include "run/report/agent_data_items.h"
#include "run/report/client_blob_data.h"
#include "support/test_support.h"

using namespace testing_support;

namespace {

// Path of the data store file where the pending installation-status item lands; SetUp and TearDown
// delete it, so each test starts with no pending item and can tell whether the failure path wrote
// one.
std::wstring StoreFile() { return ProgramFolder() + L"config\\agentstore.ini"; }

std::wstring UniqueEventName() {
  return L"Global\\vexatest_status_" + std::to_wstring(::GetCurrentProcessId()) + L"_" +
         std::to_wstring(::GetTickCount());
}

// A zero timeout only probes the state and never blocks; the events are created manual-reset
// (TRUE), so probing does not clear them.
bool IsSet(HANDLE event) { return ::WaitForSingleObject(event, 0) == WAIT_OBJECT_0; }

// Reads one byte of the pending item; returns true only when the item exists in the store.
bool PendingItemStored(BYTE* value) {
  return GetClientBlobData(DB_ID_CLIENT_PENDING_AV_INST_STATUS, value, 1) != FALSE;
}

// Collects every pause the code under test asks for instead of sleeping, so a test can check the
// retry wait was exactly one 5000 ms pause without spending five seconds.
std::vector<DWORD> g_sleeps;
void RecordSleep(DWORD milliseconds) { g_sleeps.push_back(milliseconds); }

class StatusEventTest : public ::testing::Test {
 protected:
  void SetUp() override {
    ::DeleteFileW(StoreFile().c_str());
    g_sleeps.clear();
    name_ = UniqueEventName();
  }
  void TearDown() override { ::DeleteFileW(StoreFile().c_str()); }
  std::wstring name_;
  // Routes the status event's pauses to RecordSleep for the whole test; a test that needs the real
  // pause opens its own scoped override with nullptr inside it.
  ScopedStatusEventSleepForTest sleep_{RecordSleep};
};

TEST_F(StatusEventTest, ExistingEventIsSetAtOnce) {
  ScopedHandle event(::CreateEventW(nullptr, TRUE, FALSE, name_.c_str()));
  ASSERT_TRUE(event.valid());
  EXPECT_TRUE(SignalInstallationStatusEvent(name_.c_str(), TRUE));
  EXPECT_TRUE(IsSet(event.get()));
  EXPECT_TRUE(g_sleeps.empty());
  BYTE pending = 0;
  EXPECT_FALSE(PendingItemStored(&pending));
}

TEST_F(StatusEventTest, EventCreatedDuringTheRealWaitIsSetOnTheSecondOpen) {
  ScopedStatusEventSleepForTest realSleep(nullptr);  // the real 5000 ms pause
  ScopedHandle created;
  // The event appears 1000 ms into the real 5000 ms pause, so the first open fails and only the
  // open after the pause finds it; that is why elapsed must reach about 4900 ms and nothing stays
  // pending.
  std::thread agent([&] {
    ::Sleep(1000);
    created.reset(::CreateEventW(nullptr, TRUE, FALSE, name_.c_str()));
  });
  ULONGLONG start = ::GetTickCount64();
  BOOL signalled = SignalInstallationStatusEvent(name_.c_str(), TRUE);
  ULONGLONG elapsed = ::GetTickCount64() - start;
  agent.join();
  ASSERT_TRUE(created.valid());
  EXPECT_TRUE(signalled);
  EXPECT_TRUE(IsSet(created.get()));
  EXPECT_GE(elapsed, 4900u);
  BYTE pending = 0;
  EXPECT_FALSE(PendingItemStored(&pending));
}

// No event is ever created: exactly one 5000 ms wait, one failed retry, then the pending byte 1 is
// stored for later delivery.
TEST_F(StatusEventTest, EventThatNeverAppearsLeavesThePendingItem) {
  EXPECT_FALSE(SignalInstallationStatusEvent(name_.c_str(), TRUE));
  EXPECT_EQ(g_sleeps, std::vector<DWORD>{5000});
  BYTE pending = 0;
  ASSERT_TRUE(PendingItemStored(&pending));
  EXPECT_EQ(pending, 1);
}

// With FALSE the same single wait happens, but the failure writes nothing, so the store file is
// never created.
TEST_F(StatusEventTest, WithoutThePendingRequestNothingIsStored) {
  EXPECT_FALSE(SignalInstallationStatusEvent(name_.c_str(), FALSE));
  EXPECT_EQ(g_sleeps, std::vector<DWORD>{5000});
  EXPECT_FALSE(FileExists(StoreFile()));
}

// An open that fails for a reason other than a missing name ends at once, without the wait, yet
// still stores the pending item.
TEST_F(StatusEventTest, OtherOpenErrorSkipsTheWait) {
  // The name is taken by an object that is not an event.
  ScopedHandle mutex(::CreateMutexW(nullptr, FALSE, name_.c_str()));
  ASSERT_TRUE(mutex.valid());
  EXPECT_FALSE(SignalInstallationStatusEvent(name_.c_str(), TRUE));
  EXPECT_TRUE(g_sleeps.empty());
  BYTE pending = 0;
  ASSERT_TRUE(PendingItemStored(&pending));
  EXPECT_EQ(pending, 1);
}

}  // namespace
