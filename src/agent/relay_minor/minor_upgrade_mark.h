// The minor-upgrade mark that a successful client-agent upgrade leaves for
// the agent in config\vexaadv.ini.
#pragma once

#include <windows.h>

// Writes value as "minorupgrade" in section
// "ADMIN_CONSOLE_CLIENT_AGENT_ADV_SECTION" of the config folder's
// "vexaadv.ini". False when the config folder is unknown or the write fails.
bool SetMinorUpgradeInfo(DWORD value);
