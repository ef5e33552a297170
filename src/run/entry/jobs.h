// The one job of a start and its report to the client agent.
#pragma once

#include "run/entry/command_line.h"

// Runs the protection product job, or the client-agent job with a protection
// product job after it when the service-pack URLs carry one, and reports the
// outcome through the result files, the events and the agent data store.
// Returns the process exit code: 1 success, 0 failure.
int RunRequestedJob(const CommandLine& commandLine);
