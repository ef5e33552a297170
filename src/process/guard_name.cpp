/*
 * Returns the guard event name or a test override. Here the override is set and cleared by direct
 * calls, and nothing restores the earlier name on its own.
 */
#include "process/guard_name.h"

namespace {

const wchar_t kGuardEventName[] = L"vexabldn_1.0";
const wchar_t* g_testName = nullptr;

}  // namespace

const wchar_t* GuardEventName() { return g_testName != nullptr ? g_testName : kGuardEventName; }

void SetGuardEventNameForTest(const wchar_t* name) { g_testName = name; }
