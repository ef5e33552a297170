/*
 * Returns the guard event name, or the override that a live ScopedGuardEventNameForTest keeps in
 * g_testName.
 */
#include "process/guard/guard_name.h"

namespace {

const wchar_t kGuardEventName[] = L"vexabldn_1.0";
const wchar_t* g_testName = nullptr;

}  // namespace

const wchar_t* GuardEventName() { return g_testName != nullptr ? g_testName : kGuardEventName; }

ScopedGuardEventNameForTest::ScopedGuardEventNameForTest(const wchar_t* name)
    : ScopedOverride(g_testName, name) {}
