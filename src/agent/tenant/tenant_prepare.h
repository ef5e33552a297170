// Carries the tenant settings of a new agent's "clagnt.dat" into the
// installed agent's copy before an upgrade.
#pragma once

#include <windows.h>

// Copies tenantId, locale, password, clientInstallationPath, groupId,
// isProxySet, proxyServer, proxyPort, proxyUserName, proxyPassword and
// clientDefaultHeartBeatInterval from the new file's record into the
// installed file's record and writes that to the installed file; its other
// fields (validityPeriod, groupName, buildURL) and keys it does not know are
// written back as that file held them. The new file is only read.
bool PrepareCAPackgerConfig(const wchar_t* newPath, const wchar_t* installedPath);
