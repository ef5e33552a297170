// Log lines of the service-pack job. Its steps live in several files but log
// under InstallVEXASP's name, so that the job reads as one function.
#pragma once

#include "run/log/log.h"

#define SERVICE_PACK_LOG(level, ...) VEXA_LOG_AS("InstallVEXASP", (level), __VA_ARGS__)
#define SERVICE_PACK_INFO(...) SERVICE_PACK_LOG(LOG_LEVEL_INFO, __VA_ARGS__)
#define SERVICE_PACK_ERROR(...) SERVICE_PACK_LOG(LOG_LEVEL_ERROR, __VA_ARGS__)
#define SERVICE_PACK_WARN(...) SERVICE_PACK_LOG(LOG_LEVEL_WARN, __VA_ARGS__)
