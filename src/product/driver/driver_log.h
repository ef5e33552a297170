// Log lines of the protection product job. The job is split over several
// files, but its steps log under the driver's name, so that its log reads as
// one function.
#pragma once

#include "run/log/log.h"

#define DRIVER_LOG(level, ...) VEXA_LOG_AS("CorvaneInstaller", (level), __VA_ARGS__)
#define DRIVER_INFO(...) DRIVER_LOG(LOG_LEVEL_INFO, __VA_ARGS__)
#define DRIVER_ERROR(...) DRIVER_LOG(LOG_LEVEL_ERROR, __VA_ARGS__)
#define DRIVER_WARN(...) DRIVER_LOG(LOG_LEVEL_WARN, __VA_ARGS__)
