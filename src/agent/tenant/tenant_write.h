// Changes to the tenant configuration file. Each starts from the file's
// current JSON object, so keys the program does not know keep their values,
// and replaces the file only when the new one is complete: a failure at any
// step leaves the file byte for byte as it was.
#pragma once

#include <windows.h>

#include "agent/tenant/tenant_client_info.h"

// Sets the keys the program writes from the record: "tenantId",
// "validityPeriod" (the stored number, when the record has one), "password"
// (when the record has one), "groupId", "groupName", "buildURL",
// "clientInstallationPath", "isProxySet", "proxyServer", "proxyPort",
// "proxyUserName", "proxyPassword" and "locale"; wide texts as UTF-8.
bool WriteTenantClientInfo(const TenantClientInfo* record, const wchar_t* path);

// Sets "detectOtherAV" to value.
bool SetDetectOtherAV(int value, const wchar_t* path);
