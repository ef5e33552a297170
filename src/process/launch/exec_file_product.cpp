/*
 * Starts a program for the product-installation side. BuildProgramPath puts the product folder
 * from GetCVPath in front of path when asked, and the shared launch records are filled.
 * CreateProcessW runs with path as the application name and parameters as the command line, or
 * with path as the whole command line. The six-argument form can hand the process handle out; the
 * five-argument form passes null, so the handle is closed.
 */
#include "process/launch/exec_file_product.h"

#include <cstring>

#include "platform/scoped_types.h"
#include "platform/wide_string.h"
#include "process/launch/launch_records.h"
#include "platform/wiped_buffer.h"
#include "product/location/registered_folders.h"
#include "run/log/log.h"

namespace product_install {

namespace {

constexpr size_t kBufferSize = 512;

// folder is declared kBufferSize characters and filled by GetCVPath; the assert keeps that buffer
// the registered folder's size.
static_assert(kRegisteredFolderSize == kBufferSize, "the product folder fills a path buffer");

// The product folder followed by path, or path alone.
bool BuildProgramPath(LPCWSTR path, DWORD folderFlag, wchar_t* buffer) {
  if (folderFlag == 1) {
    wchar_t folder[kBufferSize] = {};
    if (!GetCVPath(folder)) {
      LOG_ERROR(L"GetCVPath failed.");
      return false;
    }
    // Folder and path must fit together in 512 characters; a combination too long fails rather
    // than being cut.
    if (!CopyWide(buffer, kBufferSize, folder) || !AppendWide(buffer, kBufferSize, path)) {
      LOG_ERROR(L"Path (%s%s) does not fit %u characters.", folder, path,
                static_cast<unsigned>(kBufferSize));
      return false;
    }
    return true;
  }
  if (!CopyWide(buffer, kBufferSize, path)) {
    LOG_ERROR(L"Path (%s) does not fit %u characters.", path, static_cast<unsigned>(kBufferSize));
    return false;
  }
  return true;
}

}  // namespace

BOOL ExecFile(LPCWSTR path, DWORD folderFlag, WORD showWindow, DWORD wait, LPCWSTR parameters) {
  return ExecFile(path, folderFlag, showWindow, wait, parameters, nullptr);
}

BOOL ExecFile(LPCWSTR path, DWORD folderFlag, WORD showWindow, DWORD wait, LPCWSTR parameters,
              HANDLE* startedProcess) {
  LOG_INFO(L"start.");
  LOG_EXIT_ON_RETURN();
  if (path == nullptr) {
    LOG_ERROR(L"Invalid arguments.");
    return FALSE;
  }
  wchar_t program[kBufferSize] = {};
  if (!BuildProgramPath(path, folderFlag, program)) return FALSE;

  STARTUPINFOW startup;
  FillStartupInfo(&startup, showWindow);
  SECURITY_ATTRIBUTES processAttributes;
  FillSecurityAttributes(&processAttributes);
  PROCESS_INFORMATION process;
  std::memset(&process, 0, sizeof(process));

  BOOL created = FALSE;
  if (parameters != nullptr) {
    // The parameters may carry an authorization: never logged, and the copy
    // is wiped on every path.
    WipedBuffer<wchar_t, kBufferSize> commandLine;
    if (!CopyWide(commandLine.get(), commandLine.size(), parameters)) {
      LOG_ERROR(L"Parameters do not fit %u characters.", static_cast<unsigned>(kBufferSize));
      return FALSE;
    }
    // commandLine leaves scope right after this call, so the wiped copy lives only as long as
    // CreateProcessW needs it.
    created = ::CreateProcessW(program, commandLine.get(), &processAttributes, nullptr, FALSE, 0,
                               nullptr, nullptr, &startup, &process);
  } else {
    created = ::CreateProcessW(nullptr, program, &processAttributes, nullptr, FALSE, 0, nullptr,
                               nullptr, &startup, &process);
  }
  if (!created) {
    LOG_ERROR(L"CreateProcess failed - Error Code (%d).", static_cast<int>(::GetLastError()));
    return FALSE;
  }
  ScopedHandle processHandle(process.hProcess);
  ScopedHandle threadHandle(process.hThread);

  // Without wait 1 the child may still run, and GetExitCodeProcess then reports STILL_ACTIVE
  // (259), which is the code logged.
  if (wait == 1) ::WaitForSingleObject(processHandle.get(), INFINITE);
  DWORD exitCode = 0;
  if (!::GetExitCodeProcess(processHandle.get(), &exitCode)) exitCode = 0;
  LOG_ERROR(L"Process Exit code (%u)", exitCode);
  // release hands the process handle to the caller so processHandle does not close it;
  // threadHandle still closes the thread handle.
  if (startedProcess != nullptr) *startedProcess = processHandle.release();
  return TRUE;
}

}  // namespace product_install
