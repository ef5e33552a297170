// The proxy record the agent support library keeps for the download library.
#pragma once

#include "vexamisc.h"

// Zeroes *settings and fills it through ReadProxySettings.
bool ReadProxyRecord(ProxySettings* settings);

// Enabled with an empty server name: such data is not used at all.
bool IsImproperProxyData(const ProxySettings& settings);
