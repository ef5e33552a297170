// LaunchUnInstall: the installed product's uninstaller, run from the product
// folder (major versions below 12) or from a temporary copy.
//
// The copy is laid out in the program folder's "uninstall\" folder, never in
// %TEMP%: for a SYSTEM service that is the Windows temp folder, where every
// user may create files and folders inside what SYSTEM makes there (a library
// planted beside the copied UNINST.EXE would run as SYSTEM, and a junction in
// place of "CVUINST" would turn its removal on another folder). The
// "uninstall\" folder gets an access list of SYSTEM and Administrators alone,
// protected from what the program folder grants, and is checked before use.
#include <string>

#include "platform/scoped_types.h"
#include "platform/file_paths.h"
#include "platform/module_path.h"
#include "platform/trusted_owner.h"
#include "platform/wide_format.h"
#include "platform/wide_string.h"
#include "process/launch/ps_exec_file.h"
#include "process/trust/signature_gate.h"
#include "process/security/admin_folder.h"
#include "process/security/folder_removal.h"
#include "process/security/product_folder_repair.h"
#include "product/post_install/product_removal.h"
#include "product/location/registered_folders.h"
#include "run/log/log.h"

namespace {

constexpr WORD kCopiedUninstallerMajor = 12;
constexpr LONG kVersionRecordOffset = 318;
constexpr size_t kArgumentsSize = MAX_PATH;
const wchar_t kUninstallEvent[] = L"CVAppUninstEvent";
// What the uninstall event grants every account but SYSTEM and the
// Administrators: the uninstaller only tests it.
constexpr DWORD kUninstallEventOthersRights = SYNCHRONIZE | READ_CONTROL;
const wchar_t kCopyFolderName[] = L"CVUINST\\";
// The parent of the copy, in the program folder.
const wchar_t kCopyParentName[] = L"uninstall\\";

// Copied for a major version of 12 and more, in this order.
const wchar_t* const kUninstallerFiles[] = {
    L"uninst.exe",
    L"uninst.dll",
    L"onlnmf.dll",
    L"hfstub.dll",
    L"BCGPStyle2007Silver1210.dll",
    L"BCGCBPRO1210u90.dll",
    L"mfc90u.dll",
    L"msvcr90.dll",
    L"Microsoft.VC90.CRT.manifest",
    L"Microsoft.VC90.MFC.manifest",
    L"gdiplus.dll",
    L"msvcp90.dll",
    L"unsrtm.dat",
    L"uinstres.dll",
    L"unrescom.dll",
};

// The product folder with a backslash: App Paths in the default view, then
// in the 32-bit and the 64-bit views.
bool FindProductFolder(wchar_t* folder) {
  if (!GetCVPath(folder) && !GetCVPathEx(folder, kRegisteredFolderSize * sizeof(wchar_t), false) &&
      !GetCVPathEx(folder, kRegisteredFolderSize * sizeof(wchar_t), true)) {
    LOG_ERROR(L"Product folder not found.");
    return false;
  }
  if (!AppendBackslash(folder, kRegisteredFolderSize)) {
    LOG_ERROR(L"Path too long (%s).", folder);
    return false;
  }
  // The uninstaller runs from there, or is copied from there, as SYSTEM.
  DWORD error = ERROR_SUCCESS;
  if (!SecureProductFolder(folder, &error)) {
    LOG_ERROR(L"Product folder (%s) refused - errorcode(%lu).", folder, error);
    return false;
  }
  return true;
}

// The major version from the version record of the product's scanchk.dat.
bool ReadProductMajorVersion(const wchar_t* folder, WORD* major) {
  const std::wstring file = std::wstring(folder) + L"scanchk.dat";
  ScopedHandle handle(::CreateFileW(file.c_str(), GENERIC_READ, FILE_SHARE_READ, nullptr,
                                    OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr));
  if (!handle) {
    LOG_ERROR(L"Open (%s) failed - errorcode(%lu).", file.c_str(), ::GetLastError());
    return false;
  }
  WORD record[10] = {};
  DWORD read = 0;
  if (::SetFilePointer(handle.get(), kVersionRecordOffset, nullptr, FILE_BEGIN) ==
          INVALID_SET_FILE_POINTER ||
      !::ReadFile(handle.get(), record, sizeof record, &read, nullptr) || read != sizeof record) {
    LOG_ERROR(L"Reading the version of (%s) failed - errorcode(%lu).", file.c_str(),
              ::GetLastError());
    return false;
  }
  *major = record[0];
  LOG_INFO(L"Product version (%u.%u).", static_cast<unsigned>(record[0]),
           static_cast<unsigned>(record[1]));
  return true;
}

// Creates the set uninstall event that tells the uninstaller it runs
// silently for us: full access for SYSTEM and the Administrators group,
// kUninstallEventOthersRights for everyone else. An event of that name that
// already exists is used only when a trusted account owns it
// (platform/trusted_owner.h); one of another account, which could reset it
// at any time, is logged and refused, and so is one that refuses us.
bool CreateUninstallEvent(ScopedHandle* event) {
  ScopedLocalMem descriptor;
  DWORD error = ERROR_SUCCESS;
  if (!BuildSharedObjectDescriptor(EVENT_ALL_ACCESS, kUninstallEventOthersRights, &descriptor,
                                   &error)) {
    LOG_ERROR(L"Building the security of (%s) failed - errorcode(%lu).", kUninstallEvent, error);
    return false;
  }
  SECURITY_ATTRIBUTES attributes = {sizeof(SECURITY_ATTRIBUTES), descriptor.get(), FALSE};
  event->reset(::CreateEventW(&attributes, TRUE, TRUE, kUninstallEvent));
  if (!*event) {
    LOG_ERROR(L"CreateEvent (%s) failed - errorcode(%lu).", kUninstallEvent, ::GetLastError());
    return false;
  }
  if (::GetLastError() != ERROR_ALREADY_EXISTS) return true;
  std::wstring owner;
  const wchar_t* step = L"";
  const OwnerVerdict verdict = JudgeKernelObjectOwner(event->get(), &owner, &error, &step);
  if (verdict == OwnerVerdict::kTrusted) {
    LOG_INFO(L"(%s) existed, owned by (%s).", kUninstallEvent, owner.c_str());
    return true;
  }
  event->reset();
  if (verdict == OwnerVerdict::kUntrusted) {
    LOG_ERROR(L"(%s) is owned by (%s), not a trusted account - errorcode(%lu).", kUninstallEvent,
              owner.c_str(), static_cast<DWORD>(ERROR_INVALID_OWNER));
  } else {
    LOG_ERROR(L"(%s): %s failed - errorcode(%lu).", kUninstallEvent, step, error);
  }
  return false;
}

bool RunUninstaller(const std::wstring& uninstaller, const wchar_t* arguments) {
  LOG_INFO(L"Running (%s) with (%s).", uninstaller.c_str(), arguments);
  HeldFile held;  // from its signature check until it has run
  if (!HoldAndAuthenticate(uninstaller.c_str(), &held, nullptr)) {
    LOG_ERROR(L"The uninstaller (%s) is not run.", uninstaller.c_str());
    return false;
  }
  DWORD exitCode = 0;
  if (!PsExecFile(uninstaller.c_str(), arguments[0] != L'\0' ? arguments : nullptr, 1, FALSE,
                  nullptr, &exitCode)) {
    LOG_ERROR(L"PsExecFile (%s) failed - errorcode(%lu).", uninstaller.c_str(), exitCode);
    return false;
  }
  LOG_INFO(L"Uninstaller exit code (%lu).", exitCode);
  return true;
}

bool LaunchOwnUninstaller(const wchar_t* folder, bool silent, const wchar_t* path) {
  wchar_t arguments[kArgumentsSize] = {};
  if (silent && path != nullptr) {
    if (FormatWide(arguments, kArgumentsSize, L"-s \"%s\"", path) < 0) {
      LOG_ERROR(L"Arguments too long.");
      return false;
    }
  } else if (silent) {
    CopyWide(arguments, kArgumentsSize, L"-s");
  }
  return RunUninstaller(std::wstring(folder) + L"UNINST.EXE", arguments);
}

bool CopyInto(const wchar_t* from, const std::wstring& to, const wchar_t* name) {
  const std::wstring source = std::wstring(from) + name;
  const std::wstring target = to + name;
  if (!::CopyFileW(source.c_str(), target.c_str(), FALSE)) {
    LOG_ERROR(L"CopyFile (%s) to (%s) failed - errorcode(%lu).", source.c_str(), target.c_str(),
              ::GetLastError());
    return false;
  }
  return true;
}

// Lays out parent + "CVUINST\" with the uninstaller's files. False only when
// the folder cannot be made; a missing file is logged and ends the copying.
bool PrepareUninstallerCopy(const wchar_t* folder, const std::wstring& temp) {
  if (CopyInto(folder, temp, L"uinsmain.exe")) {
    const std::wstring copy = temp + L"uinsmain.exe";
    if (!::MoveFileExW(copy.c_str(), nullptr, MOVEFILE_DELAY_UNTIL_REBOOT)) {
      LOG_ERROR(L"MoveFileEx (%s) failed - errorcode(%lu).", copy.c_str(), ::GetLastError());
    }
  }
  const std::wstring copyFolder = temp + kCopyFolderName;
  if (::GetFileAttributesW(copyFolder.c_str()) != INVALID_FILE_ATTRIBUTES) {
    DWORD error = ERROR_SUCCESS;
    if (!RemoveFolderTree(copyFolder.c_str(), &error)) {
      LOG_ERROR(L"RemoveFolderTree (%s) failed - errorcode(%lu).", copyFolder.c_str(), error);
    }
  }
  if (!::CreateDirectoryW(copyFolder.c_str(), nullptr)) {
    LOG_ERROR(L"CreateDirectory (%s) failed - errorcode(%lu).", copyFolder.c_str(),
              ::GetLastError());
    return false;
  }
  const std::wstring realtimeLibrary = std::wstring(folder) + L"RTIMEREP.DLL";
  if (PathExists(realtimeLibrary.c_str())) {
    CopyInto(folder, copyFolder, L"RTIMEREP.DLL");
  }
  for (const wchar_t* name : kUninstallerFiles) {
    if (!CopyInto(folder, copyFolder, name)) break;
  }
  return true;
}

// The copied uninstaller's arguments: the mode, the path, the fixed switches
// and the extra arguments. False when they do not fit.
bool BuildCopiedArguments(bool silent, const wchar_t* path, const wchar_t* extraArguments,
                          wchar_t* arguments) {
  const wchar_t* mode = silent ? L"/silent" : L"/cvui";
  const int written =
      path != nullptr
          ? FormatWide(arguments, kArgumentsSize, L"%s \"%s\" /cvdiffpath /InstLog", mode, path)
          : FormatWide(arguments, kArgumentsSize, L"%s /cvdiffpath /InstLog", mode);
  if (written < 0) return false;
  if (extraArguments == nullptr) return true;
  wchar_t combined[kArgumentsSize] = {};
  if (FormatWide(combined, kArgumentsSize, L"%s %s", arguments, extraArguments) < 0) return false;
  return CopyWide(arguments, kArgumentsSize, combined);
}

bool LaunchCopiedUninstaller(const wchar_t* folder, bool silent, const wchar_t* path,
                             const wchar_t* extraArguments) {
  wchar_t temp[MAX_PATH] = {};
  if (!GetModulePath(temp) || !AppendBackslash(temp, MAX_PATH) ||
      !AppendWide(temp, MAX_PATH, kCopyParentName)) {
    LOG_ERROR(L"Folder of the uninstaller's copy not found - errorcode(%lu).", ::GetLastError());
    return false;
  }
  DWORD error = ERROR_SUCCESS;
  if (!PrepareAdminOnlyFolder(temp, &error)) {
    LOG_ERROR(L"PrepareAdminOnlyFolder (%s) failed - errorcode(%lu).", temp, error);
    return false;
  }
  if (!PrepareUninstallerCopy(folder, temp)) return false;

  const std::wstring uninstaller = std::wstring(temp) + kCopyFolderName + L"UNINST.EXE";
  wchar_t arguments[kArgumentsSize] = {};
  if (uninstaller.size() >= kArgumentsSize ||
      !BuildCopiedArguments(silent, path, extraArguments, arguments)) {
    LOG_ERROR(L"Uninstaller command does not fit %u characters.",
              static_cast<unsigned>(kArgumentsSize));
    return false;
  }
  // Held while the uninstaller runs, which tests for it.
  ScopedHandle event;
  if (silent && !CreateUninstallEvent(&event)) return false;
  return RunUninstaller(uninstaller, arguments);
}

}  // namespace

bool LaunchUnInstall(bool silent, const wchar_t* path, const wchar_t* extraArguments,
                     DWORD reserved) {
  LOG_INFO(L"start.");
  LOG_EXIT_ON_RETURN();
  wchar_t folder[kRegisteredFolderSize] = {};
  WORD major = 0;
  if (!FindProductFolder(folder) || !ReadProductMajorVersion(folder, &major)) return false;
  const bool launched = major < kCopiedUninstallerMajor
                            ? LaunchOwnUninstaller(folder, silent, path)
                            : LaunchCopiedUninstaller(folder, silent, path, extraArguments);
  return launched;
}
