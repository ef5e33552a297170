// The name the service-pack job logs under (VEXA_LOG_AS). Its steps live in
// several files but log under InstallVEXASP's name, so that the job reads as
// one function.
#pragma once

#include "run/log/log.h"

inline constexpr char kServicePackLogFunction[] = "InstallVEXASP";
