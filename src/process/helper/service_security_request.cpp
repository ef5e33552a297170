/*
 * Lays out the service security payload and sends it. BuildServiceSecurityPayload fills a fixed
 * zeroed buffer, and SetServiceSecurityThroughHelper passes it to SendHelperPipeRequest with
 * command 15. A bad name returns 0 before the pipe is touched.
 */
#include "process/helper/service_security_request.h"

#include <cwchar>

#include "process/helper/helper_pipe.h"
#include "run/log/log.h"

namespace {

// Two bytes per UTF-16 unit for 260 name slots: 260 * 2 = 520, so the operation takes bytes
// 520-523 and the flag byte 524, the last of 525.
constexpr size_t kOperationOffset = kServiceSecurityNameChars * 2;  // 520
constexpr size_t kFlagOffset = kOperationOffset + 4;                // 524

}  // namespace

bool BuildServiceSecurityPayload(const wchar_t* serviceName, DWORD operation, BYTE flag,
                                 std::vector<BYTE>* payload) {
  if (serviceName == nullptr) return false;
  const size_t chars = std::wcslen(serviceName);
  // A 259-character name still leaves slot 259 zero as its terminator; 260 or more is refused.
  if (chars >= kServiceSecurityNameChars) return false;
  payload->assign(kServiceSecurityPayloadSize, 0);
  for (size_t i = 0; i < chars; ++i) {
    const unsigned value = static_cast<unsigned>(serviceName[i]);
    (*payload)[2 * i] = static_cast<BYTE>(value & 0xFF);
    (*payload)[2 * i + 1] = static_cast<BYTE>((value >> 8) & 0xFF);
  }
  for (size_t i = 0; i < 4; ++i) {
    (*payload)[kOperationOffset + i] = static_cast<BYTE>((operation >> (8 * i)) & 0xFF);
  }
  (*payload)[kFlagOffset] = flag;
  return true;
}

DWORD SetServiceSecurityThroughHelper(const wchar_t* serviceName, DWORD operation, BYTE flag) {
  LOG_INFO(L"Entry.");
  ScopedExitLog exitLog(__func__, __FILE__, __LINE__, L"end");
  std::vector<BYTE> payload;
  if (!BuildServiceSecurityPayload(serviceName, operation, flag, &payload)) {
    LOG_ERROR(L"Service name missing or too long %lu", static_cast<DWORD>(ERROR_INVALID_PARAMETER));
    return 0;
  }
  const DWORD reply = SendHelperPipeRequest(HELPER_COMMAND_SET_SERVICE_SECURITY, payload.data(),
                                            kServiceSecurityPayloadSize);
  return reply;
}
