// Requests to the updater helper's pipe: their bytes, and the way through the
// helper stand-in vexauphelper.exe on a pipe name of each test's own.
#include "process/helper/helper_pipe.h"

#include <sddl.h>

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "helper_stand_in.h"
#include "platform/scoped_types.h"
#include "process/helper/helper_pipe_request.h"
#include "process/helper/service_security_request.h"
#include "support/log_capture.h"
#include "support/test_support.h"

using process_test::HelperStandIn;
using process_test::UniquePipeName;
using testing_support::LogCapture;
using testing_support::TempFolder;

namespace {

using Bytes = std::vector<BYTE>;

std::wstring Hex(const Bytes& bytes) {
  static const wchar_t kDigits[] = L"0123456789abcdef";
  std::wstring text;
  for (BYTE b : bytes) {
    text += kDigits[b >> 4];
    text += kDigits[b & 0x0F];
  }
  return text;
}

// Points the requests at a pipe of the test's own while it lives.
class PipeOverride {
 public:
  PipeOverride() : name_(UniquePipeName()), override_(name_.c_str()) {}
  const std::wstring& name() const { return name_; }

 private:
  std::wstring name_;
  ScopedHelperPipeNameForTest override_;
};

// The clock and the wait of a busy pipe, replaced while it lives.
using WaitOverride = ScopedHelperPipeWaitForTest;

// Writes raw request bytes to the pipe and reads the reply; -1 when no reply.
long long SendRaw(const std::wstring& pipeName, const Bytes& request) {
  ScopedHandle pipe(::CreateFileW(pipeName.c_str(), GENERIC_READ | GENERIC_WRITE, 0, nullptr,
                                  OPEN_EXISTING, 0, nullptr));
  if (!pipe) return -1;
  DWORD written = 0;
  if (!::WriteFile(pipe.get(), request.data(), static_cast<DWORD>(request.size()), &written,
                   nullptr)) {
    return -1;
  }
  DWORD reply = 0;
  DWORD read = 0;
  if (!::ReadFile(pipe.get(), &reply, sizeof reply, &read, nullptr) || read != sizeof reply) {
    return -1;
  }
  return reply;
}

}  // namespace

TEST(HelperPipeRequest, BytesOfHandComputedRequests) {
  struct Case {
    DWORD command;
    Bytes payload;
    Bytes request;
  };
  const Case kCases[] = {
      // 0x12 with checksum 0x12: halves swapped 0x21, XOR 0x12 = 0x33.
      {15, {0x12}, {0x0F, 0, 0, 0, 0x01, 0, 0, 0, 0x12, 0, 0, 0, 0x33}},
      // Checksum 0x1BC: only its low byte 0xBC scrambles.
      {7,
       {0x12, 0xAB, 0x00, 0xFF},
       {0x07, 0, 0, 0, 0x04, 0, 0, 0, 0xBC, 0x01, 0, 0, 0x9D, 0x06, 0xBC, 0x43}},
      {0x01020304, {}, {0x04, 0x03, 0x02, 0x01, 0, 0, 0, 0, 0, 0, 0, 0}},
  };
  for (const Case& test : kCases) {
    SCOPED_TRACE(test.command);
    const Bytes payload = test.payload;
    EXPECT_EQ(test.request, BuildHelperPipeRequest(test.command, payload.data(),
                                                   static_cast<DWORD>(payload.size())));
    EXPECT_EQ(test.payload, payload) << "the caller's payload stays as it was";
  }
}

TEST(HelperPipeRequest, ServiceSecurityPayload) {
  Bytes payload;
  ASSERT_TRUE(BuildServiceSecurityPayload(L"A\x0142", 0x01020304, 0x7F, &payload));
  Bytes expected(525, 0);
  expected[0] = 0x41;
  expected[2] = 0x42;
  expected[3] = 0x01;
  expected[520] = 0x04;
  expected[521] = 0x03;
  expected[522] = 0x02;
  expected[523] = 0x01;
  expected[524] = 0x7F;
  EXPECT_EQ(expected, payload);

  // 259 characters and the terminator fill the name's 520 bytes; one more does not fit.
  const std::wstring longest(259, L'x');
  ASSERT_TRUE(BuildServiceSecurityPayload(longest.c_str(), 3, 0, &payload));
  EXPECT_EQ(Bytes({'x', 0, 0, 0, 3}), Bytes(payload.begin() + 516, payload.begin() + 521));
  EXPECT_FALSE(BuildServiceSecurityPayload((longest + L"x").c_str(), 3, 0, &payload));
  EXPECT_FALSE(BuildServiceSecurityPayload(nullptr, 3, 0, &payload));
}

TEST(HelperPipe, RequestsThroughTheStandInAreCheckedRecordedAndAnswered) {
  PipeOverride pipe;
  HelperStandIn helper(L"--pipe " + pipe.name() + L" --requests 2 --result 7");
  ASSERT_TRUE(helper.ready());

  EXPECT_EQ(7u, SetServiceSecurityThroughHelper(L"Some Service 1.2", 3, 0));
  const Bytes generic = {0x01, 0x02, 0xF3};
  EXPECT_EQ(7u, SendHelperPipeRequest(9, generic.data(), 3));
  EXPECT_EQ(0u, helper.Finish());

  const std::wstring first = HelperStandIn::Request(1);
  Bytes payload;
  ASSERT_TRUE(BuildServiceSecurityPayload(L"Some Service 1.2", 3, 0, &payload));
  EXPECT_EQ(15, helper.Number(first, L"command"));
  EXPECT_EQ(525, helper.Number(first, L"length"));
  EXPECT_EQ(1, helper.Number(first, L"checksum_ok"));
  EXPECT_EQ(Hex(payload), helper.Text(first, L"payload"));
  EXPECT_EQ(L"Some Service 1.2", helper.Text(first, L"service"));
  EXPECT_EQ(3, helper.Number(first, L"operation"));
  EXPECT_EQ(0, helper.Number(first, L"flag"));
  EXPECT_EQ(7, helper.Number(first, L"reply"));

  const std::wstring second = HelperStandIn::Request(2);
  EXPECT_EQ(9, helper.Number(second, L"command"));
  EXPECT_EQ(1 + 2 + 0xF3, helper.Number(second, L"checksum"));
  EXPECT_EQ(1, helper.Number(second, L"checksum_ok"));
  EXPECT_EQ(L"0102f3", helper.Text(second, L"payload"));
  EXPECT_EQ(7, helper.Number(second, L"reply"));
}

TEST(HelperPipe, ARefusedUnansweredOrUnsentRequestGivesZero) {
  struct Case {
    const wchar_t* options;  // null: no stand-in, no pipe
    const wchar_t* logged;   // null: a reply of 0 is no failure of the request
    long long reply;         // as recorded by the stand-in; -1: none was sent
  };
  const Case kCases[] = {
      {L"--refuse", nullptr, 0},
      {L"--hang-up", L"ReadFile Failed (0 bytes) ", -1},
      {nullptr, L"CreateFile Failed 2", -1},
  };
  for (const Case& test : kCases) {
    SCOPED_TRACE(test.options != nullptr ? test.options : L"no pipe");
    TempFolder temp;
    LogCapture log(temp);
    PipeOverride pipe;
    std::unique_ptr<HelperStandIn> helper;
    if (test.options != nullptr) {
      helper = std::make_unique<HelperStandIn>(L"--pipe " + pipe.name() + L" --requests 1 " +
                                               test.options);
      ASSERT_TRUE(helper->ready());
    }
    const DWORD before = ::GetTickCount();
    EXPECT_EQ(0u, SetServiceSecurityThroughHelper(L"Client Agent 10.13", 3, 0));
    EXPECT_LT(::GetTickCount() - before, 5000u) << "nothing is waited for";
    if (test.logged != nullptr) EXPECT_TRUE(log.Contains(test.logged));
    if (helper) {
      EXPECT_EQ(1, helper->Number(HelperStandIn::Request(1), L"checksum_ok"));
      EXPECT_EQ(test.reply, helper->Number(HelperStandIn::Request(1), L"reply"));
      EXPECT_EQ(0u, helper->Finish());
    }
  }
  EXPECT_EQ(0u, SendHelperPipeRequest(15, nullptr, 525));
  EXPECT_EQ(0u, SetServiceSecurityThroughHelper(nullptr, 3, 0));
}

// Anyone may create a pipe of the helper's name before the helper does.
// Nothing is sent to a server that does not run as the helper's account:
// under Wine every process runs as the one user, so the stand-in plays the
// impostor while the test names another account as the helper's (SYSTEM,
// as in production), and the helper itself while the test names its own.
TEST(HelperPipe, NothingIsSentToAServerOfAnotherAccount) {
  wchar_t* own = nullptr;
  {
    HANDLE token = nullptr;
    BYTE user[256] = {};
    DWORD size = 0;
    ASSERT_TRUE(::OpenProcessToken(::GetCurrentProcess(), TOKEN_QUERY, &token));
    ScopedHandle tokenHolder(token);
    ASSERT_TRUE(::GetTokenInformation(token, TokenUser, user, sizeof user, &size));
    ASSERT_TRUE(::ConvertSidToStringSidW(reinterpret_cast<TOKEN_USER*>(user)->User.Sid, &own));
  }
  ScopedLocalMem ownHolder(own);
  struct Case {
    const wchar_t* helperAccount;
    bool sent;
  };
  const Case kCases[] = {
      {L"S-1-5-18", false},
      {L"S-1-5-21-1-2-3-1001", false},
      {own, true},
  };
  for (const Case& test : kCases) {
    SCOPED_TRACE(testing_support::Narrow(test.helperAccount));
    TempFolder temp;
    LogCapture log(temp);
    PipeOverride pipe;
    ScopedHelperPipeServerAccountForTest account(test.helperAccount);
    HelperStandIn server(L"--pipe " + pipe.name() + L" --requests 1 --result 1");
    ASSERT_TRUE(server.ready());

    EXPECT_EQ(test.sent ? 1u : 0u, SetServiceSecurityThroughHelper(L"Client Agent 10.13", 3, 0));

    EXPECT_EQ(0u, server.Finish());  // the connection served and recorded
    const std::wstring request = HelperStandIn::Request(1);
    EXPECT_EQ(test.sent ? 525 : 0, server.Number(request, L"length"));
    EXPECT_EQ(test.sent ? 1 : 0, server.Number(request, L"complete"));
    EXPECT_EQ(!test.sent, log.Contains(L"not as the helper's account: nothing sent 5"));
  }
}

TEST(HelperPipe, TheStandInRefusesARequestWhoseChecksumDoesNotMatch) {
  const Bytes payload = {0x10, 0x20, 0x30};
  const Bytes good = BuildHelperPipeRequest(9, payload.data(), 3);
  Bytes wrongChecksum = good;
  wrongChecksum[9] = 0x01;  // the checksum's second byte
  Bytes changedByte = good;
  changedByte[13] ^= 0x01;  // the second payload byte
  const Bytes kRequests[] = {wrongChecksum, changedByte, good};

  PipeOverride pipe;
  HelperStandIn helper(L"--pipe " + pipe.name() + L" --requests 3");
  ASSERT_TRUE(helper.ready());
  for (int i = 0; i < 3; ++i) {
    SCOPED_TRACE(i);
    const bool valid = i == 2;
    EXPECT_EQ(valid ? 1 : 0, SendRaw(pipe.name(), kRequests[i]));
    EXPECT_EQ(valid ? 1 : 0, helper.Number(HelperStandIn::Request(i + 1), L"checksum_ok"));
  }
}

namespace {

std::vector<DWORD> g_waits;
DWORD g_now = 0;
DWORD g_waitAdvance = 0;
DWORD g_waitError = 0;  // 0: the wait succeeds

DWORD FakeClock() { return g_now; }

BOOL FakeWait(const wchar_t*, DWORD timeout) {
  g_waits.push_back(timeout);
  g_now += g_waitAdvance != 0 ? g_waitAdvance : timeout;
  if (g_waitError == 0) return TRUE;
  ::SetLastError(g_waitError);
  return FALSE;
}

BOOL RecordingWait(const wchar_t* name, DWORD timeout) {
  g_waits.push_back(timeout);
  return ::WaitNamedPipeW(name, timeout);
}

}  // namespace

TEST(HelperPipeBusy, ABusyPipeIsWaitedForUntilItIsFree) {
  PipeOverride pipe;
  HelperStandIn helper(L"--pipe " + pipe.name() + L" --busy-ms 1500 --requests 1 --result 5");
  ASSERT_TRUE(helper.ready());
  g_waits.clear();
  WaitOverride wait(nullptr, RecordingWait);
  const DWORD before = ::GetTickCount();
  EXPECT_EQ(5u, SetServiceSecurityThroughHelper(L"Client Agent 10.13", 4, 0));
  EXPECT_GE(::GetTickCount() - before, 1000u);
  ASSERT_FALSE(g_waits.empty());
  EXPECT_LE(g_waits[0], kHelperPipeBusyLimit);
  EXPECT_GT(g_waits[0], kHelperPipeBusyLimit - 1000);
  EXPECT_EQ(4, helper.Number(HelperStandIn::Request(1), L"operation"));
}

// A pipe that stays busy: the waits together never pass 20000 ms.
TEST(HelperPipeBusy, APipeBusyForLongerThanTheLimitGivesZero) {
  struct Case {
    const char* what;
    DWORD advance;  // 0: each wait takes its whole timeout
    DWORD error;
    std::vector<DWORD> waits;
  };
  const Case kCases[] = {
      {"the wait times out", 0, ERROR_SEM_TIMEOUT, {20000}},
      {"the pipe is taken again after each wait", 7000, 0, {20000, 13000, 6000}},
      {"the instance is being replaced", 7000, 676, {20000, 13000, 6000}},
      {"the wait fails", 100, ERROR_FILE_NOT_FOUND, {20000}},
  };
  TempFolder temp;
  LogCapture log(temp);
  PipeOverride pipe;
  HelperStandIn helper(L"--pipe " + pipe.name() + L" --busy-ms 60000");
  ASSERT_TRUE(helper.ready());
  WaitOverride wait(FakeClock, FakeWait);
  for (const Case& test : kCases) {
    SCOPED_TRACE(test.what);
    g_waits.clear();
    g_now = 0xFFFFF000;  // the clock's count wraps meanwhile
    g_waitAdvance = test.advance;
    g_waitError = test.error;
    EXPECT_EQ(0u, SetServiceSecurityThroughHelper(L"Client Agent 10.13", 3, 0));
    EXPECT_EQ(test.waits, g_waits);
  }
  EXPECT_TRUE(log.Contains(L"WaitNamedPipe Failed 121"));
  EXPECT_TRUE(log.Contains(L"Pipe busy for 21000 ms, giving up 231"));
}

namespace {

constexpr DWORD kNever = INFINITE;
constexpr DWORD kReply = 7;
// Longest a client may stay connected to a SlowHelper: then it is cut off.
constexpr DWORD kWatchdog = 15000;

// A helper on a thread of the test, for one connection on a pipe of its own:
// reads the request (or reads nothing: it stopped reading) and answers after
// answerAfter ms (kNever: never). It is the test's watchdog too: a client
// still connected after kWatchdog ms is cut off, so that a client waiting
// without a limit fails the test instead of hanging it.
class SlowHelper {
 public:
  SlowHelper(const std::wstring& name, bool reads, DWORD answerAfter)
      : name_(name), reads_(reads), answerAfter_(answerAfter) {
    // Small buffers: a helper that does not read soon holds up the writer.
    pipe_.reset(::CreateNamedPipeW(name.c_str(), PIPE_ACCESS_DUPLEX,
                                   PIPE_TYPE_BYTE | PIPE_READMODE_BYTE | PIPE_WAIT, 1, 64, 64, 0,
                                   nullptr));
    release_.reset(::CreateEventW(nullptr, TRUE, FALSE, nullptr));
    if (pipe_ && release_) {
      thread_.reset(::CreateThread(nullptr, 0, &SlowHelper::Run, this, 0, nullptr));
    }
  }
  ~SlowHelper() {
    ::SetEvent(release_.get());
    // A thread still waiting for its client gets one of ours.
    ScopedHandle unblock(::CreateFileW(name_.c_str(), GENERIC_READ | GENERIC_WRITE, 0, nullptr,
                                       OPEN_EXISTING, 0, nullptr));
    if (thread_) ::WaitForSingleObject(thread_.get(), INFINITE);
  }
  SlowHelper(const SlowHelper&) = delete;
  SlowHelper& operator=(const SlowHelper&) = delete;

  bool ready() const { return thread_.valid(); }
  bool cutOff() const { return cutOff_ != 0; }

 private:
  static DWORD WINAPI Run(void* self) {
    static_cast<SlowHelper*>(self)->Serve();
    return 0;
  }

  bool ReadExactly(BYTE* buffer, DWORD size) {
    for (DWORD done = 0, read = 0; done < size; done += read) {
      if (!::ReadFile(pipe_.get(), buffer + done, size - done, &read, nullptr) || read == 0) {
        return false;
      }
    }
    return true;
  }

  void Serve() {
    if (!::ConnectNamedPipe(pipe_.get(), nullptr) && ::GetLastError() != ERROR_PIPE_CONNECTED) {
      return;
    }
    if (reads_) {
      BYTE header[kHelperRequestHeaderSize] = {};
      if (!ReadExactly(header, sizeof header)) return;
      std::vector<BYTE> payload(header[4] | (header[5] << 8) | (header[6] << 16));
      if (!ReadExactly(payload.data(), static_cast<DWORD>(payload.size()))) return;
    }
    const DWORD waited =
        ::WaitForSingleObject(release_.get(), answerAfter_ == kNever ? kWatchdog : answerAfter_);
    if (waited == WAIT_TIMEOUT && answerAfter_ != kNever) {
      DWORD written = 0;
      ::WriteFile(pipe_.get(), &kReply, sizeof kReply, &written, nullptr);
      if (::WaitForSingleObject(release_.get(), kWatchdog) == WAIT_OBJECT_0) return;
    } else if (waited != WAIT_TIMEOUT) {
      return;
    }
    ::InterlockedExchange(&cutOff_, 1);
    ::DisconnectNamedPipe(pipe_.get());
  }

  std::wstring name_;
  bool reads_;
  DWORD answerAfter_;
  ScopedHandle pipe_;
  ScopedHandle release_;
  ScopedHandle thread_;
  volatile LONG cutOff_ = 0;
};

}  // namespace

// Once connected, the request must be taken and answered within the limit.
TEST(HelperPipeIo, AHelperThatStopsReadingOrNeverAnswersIsGivenUpAfterTheLimit) {
  struct Case {
    const char* what;
    bool reads;
    DWORD answerAfter;
    DWORD limit;
    DWORD reply;
    const wchar_t* logged;  // null: no failure
  };
  const Case kCases[] = {
      {"never answers", true, kNever, 1000, 0, L"ReadFile timed out after 1000 ms 1460"},
      {"stops reading", false, kNever, 1000, 0, L"WriteFile timed out after 1000 ms 1460"},
      {"answers late, within the limit", true, 1000, 5000, kReply, nullptr},
  };
  for (const Case& test : kCases) {
    SCOPED_TRACE(test.what);
    TempFolder temp;
    LogCapture log(temp);
    PipeOverride pipe;
    SlowHelper helper(pipe.name(), test.reads, test.answerAfter);
    ASSERT_TRUE(helper.ready());
    ScopedHelperPipeIoLimitForTest limit(test.limit);
    const std::vector<BYTE> payload(4096, 0x5A);  // more than the pipe holds unread

    const DWORD before = ::GetTickCount();
    EXPECT_EQ(test.reply, SendHelperPipeRequest(9, payload.data(), 4096));
    const DWORD took = ::GetTickCount() - before;

    EXPECT_FALSE(helper.cutOff()) << "the client waited without a limit";
    if (test.logged != nullptr) {
      EXPECT_GE(took, test.limit - 50) << "given up before the limit";
      EXPECT_TRUE(log.Contains(test.logged));
    } else {
      EXPECT_FALSE(log.Contains(L"Failed")) << log.Text().c_str();
    }
  }
}
