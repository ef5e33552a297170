/*
 * Supplies the OS facts through a table of functions, the real Windows one unless a test has put
 * its own in g_testSource. The three finder entries look up their exports by name at each call and
 * return null when the module or export is missing, while GetVersionExW and GetSystemMetrics are
 * bound directly.
 */
#include "platform/os_info_source.h"

namespace {

FARPROC FindExport(const wchar_t* moduleName, const char* functionName) {
  // Both modules are mapped into every process that has them; no reference
  // is taken, so there is nothing to free.
  HMODULE module = ::GetModuleHandleW(moduleName);
  if (module == nullptr) return nullptr;
  return ::GetProcAddress(module, functionName);
}

RtlGetVersionFn FindRtlGetVersion() {
  return reinterpret_cast<RtlGetVersionFn>(FindExport(L"Ntdll.dll", "RtlGetVersion"));
}

RtlVerifyVersionInfoFn FindRtlVerifyVersionInfo() {
  return reinterpret_cast<RtlVerifyVersionInfoFn>(FindExport(L"Ntdll.dll", "RtlVerifyVersionInfo"));
}

GetNativeSystemInfoFn FindGetNativeSystemInfo() {
  return reinterpret_cast<GetNativeSystemInfoFn>(
      FindExport(L"Kernel32.dll", "GetNativeSystemInfo"));
}

const OsInfoSource kRealSource = {
    FindRtlGetVersion, FindRtlVerifyVersionInfo, FindGetNativeSystemInfo,
    ::GetVersionExW,   ::GetSystemMetrics,
};

// Set and restored only by ScopedOsInfoSourceForTest.
const OsInfoSource* g_testSource = nullptr;

}  // namespace

const OsInfoSource& CurrentOsInfoSource() {
  return g_testSource != nullptr ? *g_testSource : kRealSource;
}

ScopedOsInfoSourceForTest::ScopedOsInfoSourceForTest(const OsInfoSource* source)
    : ScopedOverride(g_testSource, source) {}
