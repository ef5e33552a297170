/*
 * Reads the proxy record into a zeroed structure and flags records that are enabled but name no
 * server.
 */
#include "download/proxy_record.h"

#include <cstring>

bool ReadProxyRecord(ProxySettings* settings) {
  std::memset(settings, 0, sizeof(*settings));
  return ReadProxySettings(settings) != 0;
}

bool IsImproperProxyData(const ProxySettings& settings) {
  return settings.enabled == 1 && settings.serverName[0] == L'\0';
}
