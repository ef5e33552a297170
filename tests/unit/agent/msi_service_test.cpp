// Whether the Windows Installer is at work: the look of the service during
// an installation, and the real query against services of the test's own
// (the service stand-in, reporting the controls a test chooses).
#include "agent/consent/msi_service.h"

#include <gtest/gtest.h>

#include <string>

#include "consent_test_support.h"
#include "support/log_capture.h"
#include "unit/process/test_service.h"

using process_test::TestService;
using testing_support::LogCapture;
using testing_support::TempFolder;

namespace {

TEST(InstallerStatusTest, BusyOnlyWhileRunningAndAcceptingShutdownAlone) {
  const DWORD states[] = {SERVICE_STOPPED, SERVICE_START_PENDING, SERVICE_STOP_PENDING,
                          SERVICE_RUNNING, SERVICE_PAUSED};
  const DWORD controls[] = {0, SERVICE_ACCEPT_STOP, SERVICE_ACCEPT_SHUTDOWN,
                            SERVICE_ACCEPT_STOP | SERVICE_ACCEPT_SHUTDOWN,
                            SERVICE_ACCEPT_SHUTDOWN | SERVICE_ACCEPT_PAUSE_CONTINUE};
  for (DWORD state : states) {
    for (DWORD accepted : controls) {
      SERVICE_STATUS_PROCESS status = {};
      status.dwCurrentState = state;
      status.dwControlsAccepted = accepted;
      const bool busy = state == SERVICE_RUNNING && accepted == SERVICE_ACCEPT_SHUTDOWN;
      EXPECT_EQ(busy, IsInstallerBusyStatus(status))
          << "state " << state << " controls " << accepted;
    }
  }
}

class InstallerServiceTest : public ::testing::Test {
 protected:
  InstallerServiceTest() : log_(folder_) {}
  TempFolder folder_;
  LogCapture log_;
};

TEST_F(InstallerServiceTest, MissingServiceIsNotBusy) {
  const std::wstring name = product_test::UniqueName(L"VexaNoInstaller");
  ScopedInstallerServiceName asked(name.c_str());
  EXPECT_FALSE(IsMSIServiceRunning());
  EXPECT_TRUE(log_.Contains(L"MSI service doesn't exist, cannot proceed."));
}

// The real status of a service: stopped, running as an idle installer
// (accepting stop and shutdown), running in the middle of an installation.
// Each case has a service of its own name: a deleted service's name may stay
// taken for a moment.
TEST_F(InstallerServiceTest, StatusOfARealService) {
  struct Case {
    const wchar_t* options;
    bool start;
    bool busy;
  } cases[] = {
      {L"--accept 4", false, false},
      {L"--accept 5", true, false},
      {L"--accept 4", true, true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing_support::Narrow(c.options) + (c.start ? " running" : " stopped"));
    const std::wstring name = product_test::UniqueName(L"VexaInstaller");
    TestService service(name, c.options);
    ASSERT_TRUE(service.created());
    if (c.start) {
      ASSERT_TRUE(service.Start());
    }
    ScopedInstallerServiceName asked(name.c_str());
    EXPECT_EQ(c.busy, IsMSIServiceRunning());
  }
  EXPECT_TRUE(log_.Contains(L"MSI Service is running, can not proceed further, returning true."));
}

}  // namespace
