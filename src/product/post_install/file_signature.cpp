/*
 * Checks a file's Authenticode signature by loading wintrust.dll from the system folder at run
 * time and calling WinVerifyTrust through a looked-up pointer. Every failure returns false and
 * reports a code in *trustError, from a null path through a failed load to an untrusted file.
 * Win32 errors are turned into HRESULTs, so they share one code space with the trust results.
 */
#include "product/post_install/file_signature.h"

#include <softpub.h>
#include <wintrust.h>

#include "platform/scoped_types.h"
#include "platform/system_folder.h"
#include "run/log/log.h"

namespace {

typedef LONG(WINAPI* WinVerifyTrustFn)(HWND window, GUID* action, LPVOID data);

LONG ErrorAsHresult(DWORD error) { return static_cast<LONG>(HRESULT_FROM_WIN32(error)); }

// Runs the verify action and then always the close action on the same data, which releases the
// state the verify call kept. The verify result is returned and the close result is ignored.
LONG CallWinVerifyTrust(WinVerifyTrustFn verify, const wchar_t* path) {
  GUID action = WINTRUST_ACTION_GENERIC_VERIFY_V2;
  WINTRUST_FILE_INFO file = {};
  file.cbStruct = sizeof(file);
  file.pcwszFilePath = path;
  WINTRUST_DATA data = {};
  data.cbStruct = sizeof(data);
  data.dwUIChoice = WTD_UI_NONE;
  data.fdwRevocationChecks = WTD_REVOKE_NONE;
  data.dwUnionChoice = WTD_CHOICE_FILE;
  data.pFile = &file;
  data.dwStateAction = WTD_STATEACTION_VERIFY;
  data.dwProvFlags = WTD_REVOCATION_CHECK_NONE;
  // INVALID_HANDLE_VALUE as the window means there is no interactive user, in line with
  // WTD_UI_NONE.
  const LONG result = verify(static_cast<HWND>(INVALID_HANDLE_VALUE), &action, &data);
  data.dwStateAction = WTD_STATEACTION_CLOSE;
  verify(static_cast<HWND>(INVALID_HANDLE_VALUE), &action, &data);
  return result;
}

}  // namespace

bool VerifyFileSignature(const wchar_t* path, LONG* trustError) {
  LOG_INFO(L"start.");
  LOG_EXIT_ON_RETURN();
  LONG ignored = 0;
  // A null trustError is accepted; the codes then go to a local that is discarded.
  if (trustError == nullptr) trustError = &ignored;
  *trustError = ERROR_SUCCESS;
  if (path == nullptr) {
    LOG_ERROR(L"Invalid Parameters.");
    *trustError = ErrorAsHresult(ERROR_INVALID_PARAMETER);
    return false;
  }
  wchar_t libraryPath[MAX_PATH] = {};
  // The full system-folder path is loaded rather than the bare name, so the DLL search order does
  // not decide which wintrust.dll is used.
  if (!GetSystemFilePath(L"wintrust.dll", libraryPath, MAX_PATH)) {
    const DWORD error = ::GetLastError();
    LOG_ERROR(L"GetSystemFilePath (wintrust.dll) failed - errorcode(%lu).", error);
    *trustError = ErrorAsHresult(error);
    return false;
  }
  ScopedLibrary library(::LoadLibraryW(libraryPath));
  if (!library) {
    const DWORD error = ::GetLastError();
    LOG_ERROR(L"LoadLibrary (%s) failed - errorcode(%lu).", libraryPath, error);
    *trustError = ErrorAsHresult(error);
    return false;
  }
  auto verify =
      reinterpret_cast<WinVerifyTrustFn>(::GetProcAddress(library.get(), "WinVerifyTrust"));
  if (verify == nullptr) {
    const DWORD error = ::GetLastError();
    LOG_ERROR(L"GetProcAddress (WinVerifyTrust) failed - errorcode(%lu).", error);
    *trustError = ErrorAsHresult(error);
    return false;
  }
  const LONG result = CallWinVerifyTrust(verify, path);
  if (result != ERROR_SUCCESS) {
    LOG_ERROR(L"WinVerifyTrust (%s) failed - trust error (0x%08lX).", path,
              static_cast<unsigned long>(result));
    *trustError = result;
    return false;
  }
  LOG_INFO(L"Signature of (%s) verified.", path);
  return true;
}
