// The updater helper's service security request (command 15): asks the helper
// to grant this process, or take back from it, a right on a protected service.
#pragma once

#include <windows.h>

#include <vector>

constexpr DWORD HELPER_COMMAND_SET_SERVICE_SECURITY = 15;
constexpr DWORD kServiceSecurityPayloadSize = 525;
// Characters of the service name the payload holds, terminator included.
constexpr size_t kServiceSecurityNameChars = 260;

// Access operations of the request.
enum : DWORD {
  CU_SERVICE_ACCESS_GRANT_CHANGE_CONFIG = 3,   // this process may change the configuration
  CU_SERVICE_ACCESS_REVOKE_CHANGE_CONFIG = 4,  // ... and no longer may
};

// The 525-byte payload, zero-filled: bytes 0-519 the service name as UTF-16LE
// with its terminator, 520-523 the access operation (little-endian), 524 the
// flag. False when the name is missing or longer than 259 characters.
bool BuildServiceSecurityPayload(const wchar_t* serviceName, DWORD operation, BYTE flag,
                                 std::vector<BYTE>* payload);

// Sends the request; returns the helper's reply (0: refused or not sent).
DWORD SetServiceSecurityThroughHelper(const wchar_t* serviceName, DWORD operation, BYTE flag);
