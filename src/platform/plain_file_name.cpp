#include "platform/plain_file_name.h"

#include <cwchar>

namespace {

// What a Windows file name cannot hold; "/" and "?" would also change a URL.
const wchar_t kRefusedCharacters[] = L"\\/:*?\"<>|";

// The part before the first dot, without trailing blanks, names a device:
// "build\COM1" or "build\nul.exe" opens the device, not a file.
bool IsDeviceName(const wchar_t* name) {
  size_t base = std::wcscspn(name, L".");
  while (base > 0 && name[base - 1] == L' ') --base;
  static const wchar_t* const kDevices[] = {L"CON", L"PRN", L"AUX", L"NUL", L"CONIN$", L"CONOUT$"};
  for (const wchar_t* device : kDevices) {
    if (base == std::wcslen(device) && _wcsnicmp(name, device, base) == 0) return true;
  }
  // COM1 to COM9 and LPT1 to LPT9; base 4 makes name[3] a character of the name.
  return base == 4 && (_wcsnicmp(name, L"COM", 3) == 0 || _wcsnicmp(name, L"LPT", 3) == 0) &&
         std::wcschr(L"123456789\u00B9\u00B2\u00B3", name[3]) != nullptr;
}

// The names are compared without regard to case. Keep the list to what the
// suite and the program keep in their own folders: a build's setup is named
// by the server and must stay free to be anything else.
const wchar_t* const kSuiteFileNames[] = {
    // The program, the suite's programs and libraries beside it.
    L"vexabldn.exe", L"vexalogcat.exe", L"vexasrvc.exe", L"REBOOTUI.EXE", L"PROGRESSBAR.EXE",
    L"vexauphelper.exe", L"vexamisc.dll", L"prodver.dll", L"wirenet.dll", L"vexres.dll",
    L"vexaspi.dll",
    // System libraries the program imports or loads; in the program folder
    // one would be found before the system's.
    L"crypt32.dll", L"advapi32.dll", L"kernel32.dll", L"user32.dll", L"shell32.dll", L"ole32.dll",
    L"oleaut32.dll", L"ws2_32.dll", L"version.dll", L"wininet.dll", L"winhttp.dll", L"wintrust.dll",
    L"userenv.dll", L"wtsapi32.dll", L"psapi.dll", L"ntdll.dll", L"msvcrt.dll", L"secur32.dll",
    L"shlwapi.dll", L"iphlpapi.dll", L"rpcrt4.dll", L"gdi32.dll", L"comctl32.dll", L"dbghelp.dll",
    // Data, settings and results.
    L"clagnt.dat", L"scanchk.dat", L"MSICONF.DAT", L"vexabldn.ini", L"vexaconf.ini", L"vexaadv.ini",
    L"buildinf.ini", L"SPResult.ini", L"UPResult.ini", L"InstAct.lst", L"InstRes.LST",
    L"INSTSTS.JSON", L"SUITE-FILES.txt",
    // The build and package manifests, and the build's cleaner.
    L"vexadef.ini", L"old_vexadef.ini", L"capatch.ini", L"caspatch.ini", L"minupg.ini",
    L"clean.exe",
    // The log, its backup and the folders the program keeps.
    L"vexabldn.log", L"vexabldn.bak", L"EventLog", L"config", L"build", L"temp"};

// An 8.3 name whose base holds a tilde: the form of every short-name alias.
bool IsShortNameAlias(const wchar_t* name) {
  const wchar_t* dot = std::wcsrchr(name, L'.');
  const size_t base = dot != nullptr ? static_cast<size_t>(dot - name) : std::wcslen(name);
  const size_t extension = dot != nullptr ? std::wcslen(dot + 1) : 0;
  if (base == 0 || base > 8 || extension > 3) return false;
  if (dot != nullptr && std::wcschr(name, L'.') != dot) return false;
  return std::wmemchr(name, L'~', base) != nullptr;
}

bool HasProgramExtension(const wchar_t* name) {
  const size_t length = std::wcslen(name);
  return length > 4 && _wcsicmp(name + length - 4, L".exe") == 0;
}

}  // namespace

bool IsSuiteFileName(const wchar_t* name) {
  if (name == nullptr) return false;
  for (const wchar_t* suiteName : kSuiteFileNames) {
    if (_wcsicmp(name, suiteName) == 0) return true;
  }
  return IsShortNameAlias(name);
}

bool IsManifestProgramName(const wchar_t* name) {
  return IsPlainFileName(name) && HasProgramExtension(name) && !IsSuiteFileName(name);
}

bool IsPlainFileName(const wchar_t* name) {
  if (name == nullptr || name[0] == L'\0') return false;
  if (std::wcscmp(name, L".") == 0 || std::wcscmp(name, L"..") == 0) return false;
  const wchar_t last = name[std::wcslen(name) - 1];
  if (last == L'.' || last == L' ') return false;
  for (const wchar_t* c = name; *c != L'\0'; ++c) {
    if (*c < L' ' || std::wcschr(kRefusedCharacters, *c) != nullptr) return false;
  }
  return !IsDeviceName(name);
}
