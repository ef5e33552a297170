// Log lines of the download routines. Several routines log under a name
// other than their own (the build downloads all log as "DownloadCVBuild",
// the library binding as the routine that uses it), so the name is given.
#pragma once

#include "run/log/log.h"

#define DOWNLOAD_LOG(function, level, ...) VEXA_LOG_AS((function), (level), __VA_ARGS__)
