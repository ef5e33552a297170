/*
 * Keeps the table of download and launch functions in g_calls, which points at the real table. A
 * ScopedRelayMinorCallsForTest points it at another table for its lifetime, and
 * CurrentRelayMinorCalls reads it anew on every call.
 */
#include "agent/relay_minor/relay_minor_calls.h"

#include "download/build_download.h"
#include "download/file_download.h"
#include "process/launch/exec_file_agent.h"
#include "process/launch/shell_exec.h"

namespace {

const RelayMinorCalls kRealCalls = {DownloadFile, DownloadCVBuild, agent_management::ExecFile,
                                    PsShellExecFile};

const RelayMinorCalls* g_calls = &kRealCalls;

}  // namespace

const RelayMinorCalls& CurrentRelayMinorCalls() { return *g_calls; }

const RelayMinorCalls& RealRelayMinorCalls() { return kRealCalls; }

ScopedRelayMinorCallsForTest::ScopedRelayMinorCallsForTest(const RelayMinorCalls* calls)
    : ScopedOverride(g_calls, calls) {}
