/*
 * Closes the protection product's on-line window and removes a product edition that does not
 * belong to the suite. UnInstallAV finds the product folder and has it secured before anything
 * runs from it. On NT platforms it then runs ONLNSVC.EXE with "-remove" once its signature is
 * checked. It then calls LaunchUnInstall silently and records the outcome as install action 19 or
 * 20 in the install-action list.
 */
#include "product/post_install/product_removal.h"

#include <string>

#include "platform/wide_format.h"
#include "platform/wide_string.h"
#include "process/launch/exec_file_product.h"
#include "process/trust/signature_gate.h"
#include "process/security/product_folder_repair.h"
#include "platform/os_version.h"
#include "product/records/install_action_list.h"
#include "product/location/registered_folders.h"
#include "run/log/log.h"

const wchar_t kOnlineWindowTitle[] = L"Zi-Zuza Radoziredu ZO";

namespace {

// Install actions of the uninstaller call.
enum : DWORD {
  ACTION_UNINSTALL_CALLED = 19,
  ACTION_UNINSTALL_FAILED = 20,
};

const wchar_t kOnlineServiceProgram[] = L"ONLNSVC.EXE";
// The 64-bit view's product folder is read into 512 bytes (255 characters).
constexpr DWORD kProductFolder64Bytes = 512;

}  // namespace

// SendMessageW blocks until the window's thread has handled the close message, so the product's
// window is dealt with before this returns.
void CloseCVNTOnLine() {
  LOG_INFO(L"start.");
  LOG_EXIT_ON_RETURN();
  HWND window = ::FindWindowW(nullptr, kOnlineWindowTitle);
  if (window == nullptr) {
    LOG_INFO(L"Window not found.");
    return;
  }
  LOG_INFO(L"Sending Message WM_CVNTONLINE_CLOSE.");
  const LRESULT result = ::SendMessageW(window, WM_CVNTONLINE_CLOSE, 0, 0);
  LOG_INFO(L"SendMessage returned %d", static_cast<int>(result));
}

void UnInstallAV() {
  LOG_INFO(L"start.");
  LOG_EXIT_ON_RETURN();
  wchar_t folder[kRegisteredFolderSize] = {};
  if (!GetCVPath(folder)) {
    LOG_WARN(L"GetCVPath failed.");
    LOG_INFO(L"calling GetCVPathEx now.");
    // The fallback asks for the 64-bit view and passes a 512-byte buffer, so it holds at most 255
    // characters plus the terminator.
    if (!GetCVPathEx(folder, kProductFolder64Bytes, true)) {
      LOG_ERROR(L"GetCVPathEx also failed.");
      return;
    }
  }
  AppendBackslash(folder, kRegisteredFolderSize);
  // ONLNSVC.EXE and the uninstaller run from there as SYSTEM.
  DWORD error = ERROR_SUCCESS;
  if (!SecureProductFolder(folder, &error)) {
    LOG_ERROR(L"Product folder (%s) refused - errorcode(%lu).", folder, error);
    WriteErrorLog(ACTION_UNINSTALL_FAILED);
    return;
  }

  // A failure to remove the service is only logged: the uninstaller below still runs.
  if (IsNTPlatform()) {
    // The program path is quoted: the product folder may hold blanks.
    const std::wstring program = std::wstring(folder) + kOnlineServiceProgram;
    const std::wstring command = FormatWideString(L"\"%s\" -remove", program.c_str());
    LOG_INFO(L"Removing Onlnsvc Service.");
    HeldFile held;  // from its signature check until it has run
    if (!HoldAndAuthenticate(program.c_str(), &held, nullptr)) {
      LOG_ERROR(L"ExecFile failed.");
    } else if (!product_install::ExecFile(command.c_str(), 0, SW_HIDE, 1, nullptr)) {
      LOG_ERROR(L"ExecFile failed.");
    }
  }

  LOG_INFO(L"calling LaunchUnInstall.");
  // Runs silently, with no path and no extra arguments. LaunchUnInstall returns true only when the
  // uninstaller was started and waited for, so action 19 means the uninstaller ran and action 20
  // means it did not.
  if (!LaunchUnInstall(true, nullptr, nullptr, 0)) {
    LOG_ERROR(L"LaunchUnInstall failed.");
    WriteErrorLog(ACTION_UNINSTALL_FAILED);
  } else {
    WriteErrorLog(ACTION_UNINSTALL_CALLED);
  }
}
