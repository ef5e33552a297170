// The name the protection product job logs under (VEXA_LOG_AS). The job is
// split over several files, but its steps log under the driver's name, so
// that its log reads as one function.
#pragma once

#include "run/log/log.h"

inline constexpr char kDriverLogFunction[] = "CorvaneInstaller";
