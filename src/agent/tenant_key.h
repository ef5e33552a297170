// The key of the tenant configuration file, read from the agent's settings
// (agent support library, GetTenantConfigKey) at each use. Never logged.
#pragma once

#include <windows.h>

constexpr DWORD kTenantKeySize = 16;

// The decoded key; wiped when it goes.
struct TenantKey {
  BYTE bytes[kTenantKeySize] = {};
  // The bytes before the first zero byte: what the key schedule is given.
  DWORD length = 0;
  TenantKey() = default;
  ~TenantKey() { ::SecureZeroMemory(bytes, sizeof bytes); }
  TenantKey(const TenantKey&) = delete;
  TenantKey& operator=(const TenantKey&) = delete;
};

// Reads and decodes the key: 24 characters of Base64 for 16 bytes. A missing
// setting, a text that does not decode to 16 bytes, or fewer than 8 bytes
// before the first zero byte (too short for the cipher) fail with a log line.
bool GetTenantKey(TenantKey* key);
