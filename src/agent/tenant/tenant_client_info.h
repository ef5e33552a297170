// The tenant record: the settings of the agent's tenant configuration file
// "clagnt.dat" that the program reads and writes.
#pragma once

#include <windows.h>

struct TenantClientInfo {
  char tenantId[40];
  // "validityPeriod": the file's number (milliseconds) as stored, written back
  // unchanged, and the same number divided by 1000.
  bool hasValidityPeriod;
  long long validityPeriodStored;
  long long validityPeriod;
  bool hasPassword;
  char password[100];
  char groupId[40];
  char groupName[260];
  WORD clientDefaultHeartBeatInterval;
  wchar_t buildURL[260];
  wchar_t clientInstallationPath[260];
  bool isProxySet;
  wchar_t proxyServer[260];
  WORD proxyPort;
  wchar_t proxyUserName[260];
  wchar_t proxyPassword[260];
  // A language tag ("en", "de", "es-419", "zh-Hant-TW"): room for tags of
  // up to 85 characters. "en" when the file has none.
  char locale[86];
  // Read for completeness, never written back and never used: a value of
  // the wrong type or out of range is read as 0 or empty, with a warning.
  BYTE ptpSts;
  char cdnURL[1024];
};

// Fills *record (cleared first) from the JSON text of the file. Fails when
// the text does not parse, is not an object, has no non-empty "tenantId", or
// holds, in a key the program writes back, a value of another type or one
// that does not fit its field. Absent keys and keys holding null, other than
// "tenantId", leave their fields empty or zero ("locale": "en"). The keys the
// program never writes back ("clientDefaultHeartBeatInterval", "ptpSts",
// "cdnURL") never make it fail: a value it cannot hold is read as 0 or empty.
bool ParseTenantClientInfo(const char* json, TenantClientInfo* record);
